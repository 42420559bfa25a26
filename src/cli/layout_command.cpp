// layout: a record file type's layout, as a layout file or as CSV.
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "reader/layout_listing.h"

namespace tallyscope {

// Parses first, then resolves the type, and only then prints, because a type added by --layout is
// known only once finishTypeOption has run. DecodeOptions serves here just to carry the type
// options.
int runLayout(const std::vector<std::string>& args) {
    CommandLine line(
        "layout",
        "Usage: tallyscope-cli layout --type T [--format text|csv] [--layout FILE]...\n"
        "\n"
        "Prints the layout of the record file type T. As text (the default) it is the\n"
        "layout file as the program holds it, after the type's entry text and framing;\n"
        "read back with --layout, it decodes files as T does. As CSV it is one row per\n"
        "column: column,title,offset,size,decoding,order,shift,mask,width,kinds.\n");
    DecodeOptions options;
    bool csv = false;
    addTypeOption(line, options);
    line.add({'f', "format", "F", "text (default) or csv",
              [&csv](const std::string& v) -> std::optional<std::string> {
                  if (v != "text" && v != "csv") {
                      return "unknown format '" + v + "' (text or csv)";
                  }
                  // Assigned rather than only set, so when the handler runs again the later value
                  // wins: csv followed by text prints text.
                  csv = v == "csv";
                  return std::nullopt;
              }});
    std::vector<std::string> operands;
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    if (!operands.empty()) {
        return usageError(line.command(), "layout takes no argument '" + operands[0] + "'");
    }
    if (auto status = finishTypeOption(line, options)) {
        return *status;
    }
    // finishTypeOption succeeds with a null entry when no --type was given, so this test must come
    // before the entry is dereferenced below.
    if (!options.entry) {
        return usageError(line.command(), "layout needs --type");
    }
    std::cout << (csv ? layoutCsv(*options.entry) : layoutFileText(*options.entry));
    std::cout.flush();
    // Tested after the flush, since a full disk or closed output may show only when the buffered
    // text is really written.
    return std::cout ? kExitOk : kExitFailure;
}

}  // namespace tallyscope
