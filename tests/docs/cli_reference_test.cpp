// docs/cli.md holds every command's --help as the converter prints it.
#include <gtest/gtest.h>

#include "docs/shell_command.h"

namespace tallyscope {
namespace {

TEST(CliReference, MatchesTheHelpOfEveryCommand) {
    const std::string command =
        "python3 tools/cli_docs.py --check --cli " + test::shellQuoted(TALLYSCOPE_CLI_PATH);
    const test::ShellResult result = test::runShell(command, TALLYSCOPE_SOURCE_DIR);
    EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace tallyscope
