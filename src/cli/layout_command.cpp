// layout: a record file type's layout, as a layout file or as CSV.
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/layout_files.h"
#include "reader/catalogue.h"
#include "reader/layout_listing.h"

namespace tallyscope {

int runLayout(const std::vector<std::string>& args) {
    CommandLine line(
        "layout",
        "Usage: tallyscope-cli layout --type T [--format text|csv]\n"
        "\n"
        "Prints the layout of the record file type T. As text (the default) it is the\n"
        "layout file as the program holds it, after the type's entry text and framing;\n"
        "read back with --layout, it decodes files as T does. As CSV it is one row per\n"
        "column: column,title,offset,size,decoding,order,shift,mask,width,kinds.\n");
    std::string type;
    bool csv = false;
    std::vector<std::string> layoutFiles;
    line.add({'t', "type", "T", "type index or exact entry text (see 'types')",
              [&type](const std::string& v) -> std::optional<std::string> {
                  type = v;
                  return std::nullopt;
              }});
    line.add({'f', "format", "F", "text (default) or csv",
              [&csv](const std::string& v) -> std::optional<std::string> {
                  if (v != "text" && v != "csv") {
                      return "unknown format '" + v + "' (text or csv)";
                  }
                  csv = v == "csv";
                  return std::nullopt;
              }});
    addLayoutFileOption(line, layoutFiles);
    std::vector<std::string> operands;
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    if (!operands.empty()) {
        return usageError(line.command(), "layout takes no argument '" + operands[0] + "'");
    }
    if (type.empty()) {
        return usageError(line.command(), "layout needs --type");
    }
    if (auto status = addLayoutFileTypes(layoutFiles)) {
        return *status;
    }
    const CatalogueEntry* entry = findCatalogueEntry(type);
    if (!entry) {
        return usageError(line.command(),
                          "unknown record file type '" + type + "' (see 'tallyscope-cli types')");
    }
    std::cout << (csv ? layoutCsv(*entry) : layoutFileText(*entry));
    std::cout.flush();
    return std::cout ? kExitOk : kExitFailure;
}

}  // namespace tallyscope
