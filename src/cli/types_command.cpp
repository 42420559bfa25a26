// types: the catalogue, one entry per line.
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/layout_files.h"
#include "reader/catalogue.h"

namespace tallyscope {

int runTypes(const std::vector<std::string>& args) {
    CommandLine line("types",
                     "Usage: tallyscope-cli types [--layout FILE]...\n"
                     "\n"
                     "Lists every record file type as INDEX<TAB>ENTRY TEXT, in index order.\n");
    std::vector<std::string> layoutFiles;
    addLayoutFileOption(line, layoutFiles);
    std::vector<std::string> operands;
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    if (!operands.empty()) {
        return usageError(line.command(), "types takes no argument '" + operands[0] + "'");
    }
    if (auto status = addLayoutFileTypes(layoutFiles)) {
        return *status;
    }
    for (const CatalogueEntry& entry : Catalogue()) {
        std::cout << entry.index << '\t' << entry.text << '\n';
    }
    return kExitOk;
}

}  // namespace tallyscope
