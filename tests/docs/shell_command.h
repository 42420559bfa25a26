// Runs a command line through bash in a given folder, as a user would type it.
#pragma once

#include <string>

namespace tallyscope::test {

struct ShellResult {
    int status = -1;     // the exit status, -1 when it did not exit
    std::string output;  // standard output and standard error, as a terminal shows them
};

ShellResult runShell(const std::string& command, const std::string& folder);

// `text` quoted for bash: in single quotes, a single quote written '\''.
std::string shellQuoted(const std::string& text);

}  // namespace tallyscope::test
