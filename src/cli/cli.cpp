/*
 * Starts the command-line program: it reads the options before the command name, finds the name in
 * a table and hands the remaining arguments to that command's run function. The same table
 * supplies the command list in the help text, so the help and the dispatch cannot drift apart. The
 * value returned is the exit status, either the command's own or that of a usage error.
 */
#include "cli/cli.h"

#include <iostream>
#include <string_view>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace tallyscope {
namespace {

// The run function receives only the arguments after the command name and returns the exit status.
// The two views refer to string literals, which last as long as the program.
struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(const std::vector<std::string>& args);
};

// A new command is one line here and a run function in its own *_command.cpp.
constexpr Command kCommands[] = {
    {"types", "list the record file types, one per line: INDEX<TAB>ENTRY TEXT", runTypes},
    {"decode", "decode record files or folders into one table", runDecode},
    {"counts", "how often each value of one column occurs", runCounts},
    {"show", "one record field by field, with offsets, bytes and a hex dump", runShow},
    {"detect", "tell which record file type each file is", runDetect},
    {"check", "report the framing and the records that hold unexpected values", runCheck},
    {"layout", "print a record file type's layout, as a layout file or CSV", runLayout},
    {"calls", "one row per record with the same columns whatever the type", runCalls},
    {"reconcile", "match two sides' calls: which agree, which differ, which only one has",
     runReconcile},
    {"report", "traffic per group and hour: ASR, ACD, Erlangs, busy hour, circuits", runReport},
    {"mask-key", "make a key for --mask hmac and ff1", runMaskKey},
    {"unmask", "reverse --mask ff1 in CSV, JSON Lines or one value", runUnmask},
    {"ingest", "load new files of folders into SQLite or PostgreSQL, each once", runIngest},
};

std::string mainHead() {
    std::string head =
        "Usage: tallyscope-cli COMMAND [OPTIONS]\n"
        "\n"
        "Decodes call-detail-record files into comma-separated text, XML, HTML, XLSX, SQLite or\n"
        "JSON Lines.\n"
        "\n"
        "Commands:\n";
    for (const Command& command : kCommands) {
        // Pads the name so that summaries line up at offset 12. "  types" is 7 characters long and
        // gets 5 spaces, while "  reconcile" is 11 and gets the minimum of 2, so its summary
        // starts at 13.
        std::string line = "  " + std::string(command.name);
        // At least two spaces before the summary, which is how --help lists are read.
        line.append(line.size() + 2 < 12 ? 12 - line.size() : 2, ' ');
        head += line + std::string(command.summary) + "\n";
    }
    return head;
}

}  // namespace

int runCli(const std::vector<std::string>& args) {
    CommandLine line("", mainHead(),
                     "'tallyscope-cli COMMAND --help' shows a command's options.\n");
    std::vector<std::string> operands;
    // Parsing stops at the command name, because the options after it belong to the command: in
    // "decode --type auto" the parser here would have to know --type.
    if (auto status = line.parse(args, operands, /*stopAtOperand=*/true)) {
        return *status;
    }
    if (operands.empty()) {
        return usageError("", "no command given");
    }
    const std::string& name = operands[0];
    // The plain word help is handled before the table is searched and prints to standard output
    // with a success status. Any words after it are ignored.
    if (name == "help") {
        std::cout << line.usage();
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        // Names must match in full, with no abbreviations, and the first match wins, so each name
        // in the table has to be unique.
        if (command.name == name) {
            return command.run(std::vector<std::string>(operands.begin() + 1, operands.end()));
        }
    }
    return usageError("", "unknown command '" + name + "'");
}

}  // namespace tallyscope
