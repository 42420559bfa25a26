// types: the catalogue, one entry per line.
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/layout_files.h"
#include "reader/catalogue.h"
#include "reader/layout_listing.h"

namespace tallyscope {
namespace {

// One line per type: which call roles its layout gives a column to ("x"), which the call
// model derives from others ("d": an end from start and duration, ...), and which it has not.
void printRoleTable() {
    // The header and the rows walk the same role numbers from 0 up, so a column's cells line up
    // with its name.
    std::cout << "type";
    for (std::size_t r = 0; r < kCallRoleCount; ++r) {
        std::cout << '\t' << callRoleName(static_cast<CallRole>(r));
    }
    std::cout << "\tentry\n";
    for (const CatalogueEntry& entry : Catalogue()) {
        const ColumnMeanings& meanings = titleLayoutOf(entry).meanings();
        auto given = [&](CallRole role) { return meanings.hasRole(role); };
        const bool start = given(CallRole::Start);
        std::cout << entry.index;
        for (std::size_t r = 0; r < kCallRoleCount; ++r) {
            const auto role = static_cast<CallRole>(r);
            bool derived = false;
            // The three rules look at the layout's own columns and not at other derived values, so
            // their order does not matter. A type with Start and End columns gets x for both and d
            // for Duration and Answered. One with Duration alone gets d for Answered, but "." for
            // End, which needs a start as well.
            if (role == CallRole::End) {
                derived = start && given(CallRole::Duration);
            } else if (role == CallRole::Duration) {
                derived = start && given(CallRole::End);
            } else if (role == CallRole::Answered) {
                derived = given(CallRole::Duration) || (start && given(CallRole::End));
            }
            // A column of its own wins over a derivation, so d appears just where the layout lacks
            // the role.
            std::cout << '\t' << (given(role) ? "x" : derived ? "d" : ".");
        }
        std::cout << '\t' << entry.text << '\n';
    }
}

}  // namespace

// The steps depend on their order: parsing fills layoutFiles and roles, then the layout files are
// added, and then the catalogue is listed, so that it can include their types.
int runTypes(const std::vector<std::string>& args) {
    CommandLine line("types",
                     "Usage: tallyscope-cli types [--roles] [--layout FILE]...\n"
                     "\n"
                     "Lists every record file type as INDEX<TAB>ENTRY TEXT, in index order.\n");
    std::vector<std::string> layoutFiles;
    addLayoutFileOption(line, layoutFiles);
    bool roles = false;
    // The handler writes to the local variable by reference, so roles must stay in scope until
    // parse() has run.
    line.add({0, "roles", "",
              "a table of types and call roles instead: x a column gives the value,\n"
              "d the calls command derives it, . the type has none",
              [&roles](const std::string&) -> std::optional<std::string> {
                  roles = true;
                  return std::nullopt;
              }});
    std::vector<std::string> operands;
    // A status means the command ends here with that exit code; an empty result means go on.
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    // Naming the first operand is enough, since one is already too many.
    if (!operands.empty()) {
        return usageError(line.command(), "types takes no argument '" + operands[0] + "'");
    }
    if (auto status = addLayoutFileTypes(layoutFiles)) {
        return *status;
    }
    if (roles) {
        printRoleTable();
        return kExitOk;
    }
    for (const CatalogueEntry& entry : Catalogue()) {
        std::cout << entry.index << '\t' << entry.text << '\n';
    }
    return kExitOk;
}

}  // namespace tallyscope
