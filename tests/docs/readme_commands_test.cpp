// Every command that README.md shows in a console block runs as written against the bundled
// samples and prints what the README shows under it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docs/shell_command.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

struct ShownCommand {
    int line = 0;  // in README.md, counted from 1
    std::string command;
    std::vector<std::string> output;
};

// The "$ COMMAND" lines of the ```console blocks, each with the lines shown up to the next one.
std::vector<ShownCommand> shownCommands(const std::string& markdown) {
    std::vector<ShownCommand> commands;
    std::istringstream lines(markdown);
    std::string line;
    bool inConsole = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!inConsole) {
            inConsole = line == "```console";
        } else if (line.rfind("```", 0) == 0) {
            inConsole = false;
        } else if (line.rfind("$ ", 0) == 0) {
            commands.push_back({number, line.substr(2), {}});
        } else if (!commands.empty()) {
            commands.back().output.push_back(line);
        }
    }
    return commands;
}

// The lines as a terminal shows them: CSV's CR LF ends a line as LF does.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// A shown line "..." stands for any number of lines, as READMEs shorten long output.
bool matches(const std::vector<std::string>& shown, std::size_t s,
             const std::vector<std::string>& actual, std::size_t a) {
    if (s == shown.size()) {
        return a == actual.size();
    }
    if (shown[s] == "...") {
        for (std::size_t skip = a; skip <= actual.size(); ++skip) {
            if (matches(shown, s + 1, actual, skip)) {
                return true;
            }
        }
        return false;
    }
    return a < actual.size() && shown[s] == actual[a] && matches(shown, s + 1, actual, a + 1);
}

TEST(ReadmeMatcher, DotsStandForAnyLines) {
    const std::vector<std::string> actual{"a", "b", "c"};
    EXPECT_TRUE(matches({"a", "...", "c"}, 0, actual, 0));
    EXPECT_TRUE(matches({"a", "b", "c", "..."}, 0, actual, 0));
    EXPECT_TRUE(matches({"...", "a", "b", "c"}, 0, actual, 0));
    EXPECT_FALSE(matches({"a", "c"}, 0, actual, 0));
    EXPECT_FALSE(matches({"a", "b"}, 0, actual, 0));
    EXPECT_FALSE(matches({"a", "...", "b"}, 0, actual, 0));
}

TEST(ReadmeMatcher, FindsTheCommandsOfConsoleBlocksOnly) {
    const std::string markdown =
        "    ./run not-a-console-block\n"
        "```console\n$ ./run types | head -1\n0\tHALVEX\n$ ./run check\n```\n"
        "```text\n$ ./run not-run\n```\n";
    const std::vector<ShownCommand> commands = shownCommands(markdown);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[0].command, "./run types | head -1");
    EXPECT_EQ(commands[0].output, std::vector<std::string>{"0\tHALVEX"});
    EXPECT_EQ(commands[1].command, "./run check");
    EXPECT_TRUE(commands[1].output.empty());
}

// A folder laid out as the repository is after ./run has built it: ./run ARGS runs the
// converter, build/samples holds the samples the build writes.
class ReadmeFolder {
  public:
    ReadmeFolder() {
        const std::string build = dir_.file("build");
        ::mkdir(build.c_str(), 0777);
        ::mkdir((build + "/bin").c_str(), 0777);
        EXPECT_EQ(::symlink(TALLYSCOPE_CLI_PATH, (build + "/bin/tallyscope-cli").c_str()), 0);
        const test::ShellResult samples = test::runShell(
            test::shellQuoted(TALLYSCOPE_SAMPLES_PATH) + " --out build/samples", dir_.path());
        EXPECT_EQ(samples.status, 0) << samples.output;
        dir_.write("run", std::string("#!/bin/sh\nexec build/bin/tallyscope-cli \"$@\"\n"));
        ::chmod(dir_.file("run").c_str(), 0755);
    }
    const std::string& path() const { return dir_.path(); }

  private:
    test::TempDir dir_;
};

TEST(Readme, EveryShownCommandPrintsWhatIsShown) {
    const std::vector<ShownCommand> commands =
        shownCommands(test::readFile(TALLYSCOPE_SOURCE_DIR "/README.md"));
    ASSERT_GE(commands.size(), 6u) << "README.md's tour shows its commands in ```console blocks";
    const ReadmeFolder folder;
    for (const ShownCommand& shown : commands) {
        const test::ShellResult result = test::runShell(shown.command, folder.path());
        EXPECT_EQ(result.status, 0) << "README.md:" << shown.line << ": " << shown.command << "\n"
                                    << result.output;
        EXPECT_TRUE(matches(shown.output, 0, splitLines(result.output), 0))
            << "README.md:" << shown.line << ": " << shown.command << "\nprints:\n"
            << result.output;
    }
}

}  // namespace
}  // namespace tallyscope
