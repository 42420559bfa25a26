/*
 * Builds one shell line from a quoted folder and a quoted command, runs it through popen, and
 * returns the merged output with the exit status.
 */
#include "docs/shell_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace tallyscope::test {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

ShellResult runShell(const std::string& command, const std::string& folder) {
    // The redirections bind to the inner bash, so they cover a whole pipeline, and a command that
    // reads input meets end of file.
    const std::string line = "cd " + shellQuoted(folder) + " && /bin/bash -c " +
                             shellQuoted(command) + " 2>&1 </dev/null";
    ShellResult result;
    std::FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tallyscope::test
