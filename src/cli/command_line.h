// Options of one converter command, parsed with getopt_long: "-t0", "-t 0", "--type=0", "--type 0",
// unambiguous abbreviations of long names, "--" before paths, options anywhere among the paths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kProgramName = "tallyscope-cli";

// "tallyscope-cli: MESSAGE" on standard error.
void printError(std::string_view message);

// The message, then "Try 'tallyscope-cli COMMAND --help' for more information."; returns
// kExitUsage. An empty command names the program's own --help.
int usageError(std::string_view command, std::string_view message);

struct CliOption {
    char shortName = 0;  // 0: a long name only
    std::string longName;
    std::string valueName;  // empty: a flag that takes no value
    std::string help;
    // Takes the value ("" for a flag); returns the message of a usage error.
    std::function<std::optional<std::string>(const std::string& value)> apply;
};

class CommandLine {
  public:
    // `command` names the command in messages ("decode"; empty for the program itself). The
    // usage shows `head`, the options, then `tail`.
    CommandLine(std::string command, std::string head, std::string tail = {});

    // Options show in --help in the order added, before -h/--help and -V/--version.
    void add(CliOption option);

    // Parses the arguments after the command name, applying each option in order. Returns an exit
    // status when the command must end now (--help, --version, a usage error), else nullopt with
    // the operands in `operands`. `stopAtOperand` leaves everything from the first operand on
    // unparsed, for a command name and its own options.
    std::optional<int> parse(const std::vector<std::string>& args,
                             std::vector<std::string>& operands, bool stopAtOperand = false);

    std::string usage() const;
    const std::string& command() const { return command_; }

  private:
    std::string command_;
    std::string head_;
    std::string tail_;
    std::vector<CliOption> options_;
};

}  // namespace tallyscope
