/*
 * Settles the one record type a command reads its inputs as. resolveType() checks that a type and
 * a path were given, then chooseAutoType() asks detection for a candidate and writes it into the
 * same DecodeOptions the command goes on with. An empty optional means carry on, while a value is
 * the exit status to end with. Messages go to standard error, so standard output stays free for
 * the result.
 */
#include "cli/auto_type.h"

#include <algorithm>
#include <iostream>

#include "cli/command_line.h"
#include "cli/standard_input.h"
#include "detect/detected_type.h"

namespace tallyscope {
namespace {

int refuse(const std::string& why, const Detection& detection) {
    std::cerr << "tallyscope-cli: --type auto: " << why << "\n";
    std::size_t shown = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        // The count is compared before it is raised, so five candidates are listed and a sixth
        // ends the loop.
        if (shown++ == 5) {
            break;
        }
        std::cerr << "  " << describeCandidate(candidate) << "\n";
    }
    std::cerr << "Choose one with --type (see 'tallyscope-cli detect').\n";
    return 2;
}

}  // namespace

std::optional<int> chooseAutoType(DecodeOptions& options) {
    if (std::find(options.paths.begin(), options.paths.end(), kStandardInputName) !=
        options.paths.end()) {
        std::cerr << "tallyscope-cli: --type auto reads files only: standard input can be read "
                     "once, so give its type\n";
        return 2;
    }
    const DetectedType detected =
        chooseDetectedType(options.paths, options.context, options.byteOrderGiven);
    if (!detected.problem.empty()) {
        return refuse(detected.problem, detected.candidates);
    }
    const std::optional<TypeCandidate>& chosen = detected.chosen;
    // A file that could not be opened ends the command here only when no candidate was chosen.
    if (!chosen && detected.unopened) {
        printError(*detected.unopened);  // as decode with a --type says it
        return kExitFailure;
    }
    if (!chosen) {
        std::cerr << "tallyscope-cli: --type auto: no input holds a record of any type\n";
        return 2;
    }
    options.entry = chosen->entries.front();
    // A byte order given by the user wins, and a candidate without one of its own leaves the
    // context as it was.
    if (chosen->networkOrder && !options.byteOrderGiven) {
        options.context.networkOrder = *chosen->networkOrder;
    }
    std::cerr << "tallyscope-cli: --type auto: decoding as " << describeCandidate(*chosen) << "\n";
    return std::nullopt;
}

std::optional<int> resolveType(const CommandLine& line, DecodeOptions& options) {
    if (!options.entry && !options.autoType) {
        return usageError(line.command(), line.command() + " needs --type");
    }
    if (options.paths.empty()) {
        return usageError(line.command(), line.command() + " needs at least one PATH");
    }
    return options.autoType ? chooseAutoType(options) : std::nullopt;
}

}  // namespace tallyscope
