/*
 * Handles --layout in two steps: parsing collects the paths, and the types are added afterwards in
 * the same order. The option's handler keeps a reference to the caller's vector, which must
 * therefore outlive the parsing.
 */
#include "cli/layout_files.h"

#include "reader/catalogue.h"
#include "records/layout_file.h"

namespace tallyscope {

void addLayoutFileOption(CommandLine& line, std::vector<std::string>& paths) {
    line.add({0, "layout", "FILE",
              "add the record file type of a layout file (index 22 on, in the\n"
              "order given; repeatable)",
              [&paths](const std::string& v) -> std::optional<std::string> {
                  if (v.empty()) {
                      return std::string("option --layout needs a value");
                  }
                  paths.push_back(v);
                  return std::nullopt;
              }});
}

std::optional<int> addLayoutFileTypes(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        try {
            addLayoutFileType(path);
        } catch (const LayoutError& error) {
            // The first bad file ends the loop; types from the files before it have already been
            // added by then.
            printError(error.what());
            return kExitUsage;
        }
    }
    return std::nullopt;
}

}  // namespace tallyscope
