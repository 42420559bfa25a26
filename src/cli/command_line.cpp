/*
 * Builds a command's usage text and parses its arguments with getopt_long. Options registered with
 * add() are copied in parse(), together with help and version, into getopt's short-option string
 * and long-option table; the value getopt_long returns is then mapped back to the option, whose
 * apply callback stores what the user gave. A callback's error goes out through usageError(), and
 * its return value becomes the exit status that parse() hands to the command. getopt keeps its
 * position in process-wide globals, so two parses must not run at the same time.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <iostream>

namespace tallyscope {
namespace {

// getopt_long's value for an option without a short name: past every char.
constexpr int kLongOnlyBase = 256;
// Where option help starts in the usage.
constexpr std::size_t kHelpColumn = 28;

// Six spaces replace "  -x, " for a long-only option, so the long names line up. Short 'n', long
// "top" and value "N" give "  -n, --top N", 13 characters.
std::string optionLabel(const CliOption& option) {
    std::string label = option.shortName ? std::string("  -") + option.shortName + ", " : "      ";
    label += "--" + option.longName;
    if (!option.valueName.empty()) {
        label += " " + option.valueName;
    }
    return label;
}

void appendHelpLine(std::string& usage, const CliOption& option) {
    std::string label = optionLabel(option);
    usage += label;
    // At least two spaces must part label and help: a label of 26 characters still shares its
    // line, one of 27 gets a line of its own. The test also keeps the unsigned subtraction below
    // from wrapping on a long label.
    if (label.size() + 2 > kHelpColumn) {
        usage += "\n" + std::string(kHelpColumn, ' ');
    } else {
        usage.append(kHelpColumn - label.size(), ' ');
    }
    // A newline inside the help text is followed by the same indent, so continuation lines stay in
    // the help column.
    for (char c : option.help) {
        usage += c;
        if (c == '\n') {
            usage.append(kHelpColumn, ' ');
        }
    }
    usage += '\n';
}

}  // namespace

void printError(std::string_view message) {
    std::cerr << kProgramName << ": " << message << "\n";
}

int usageError(std::string_view command, std::string_view message) {
    printError(message);
    std::cerr << "Try '" << kProgramName << (command.empty() ? "" : " ") << command
              << " --help' for more information.\n";
    return kExitUsage;
}

CommandLine::CommandLine(std::string command, std::string head, std::string tail)
    : command_(std::move(command)), head_(std::move(head)), tail_(std::move(tail)) {
    // Help and version come last in the usage; they are added when parsing.
}

void CommandLine::add(CliOption option) {
    options_.push_back(std::move(option));
}

std::string CommandLine::usage() const {
    std::string text = head_;
    text += "\nOptions:\n";
    for (const CliOption& option : options_) {
        appendHelpLine(text, option);
    }
    // parse() adds its own entries for these two, without help text. Letters and long names must
    // agree in both places.
    appendHelpLine(text, {'h', "help", "", "show this text", {}});
    appendHelpLine(text, {'V', "version", "", "show the version", {}});
    if (!tail_.empty()) {
        text += "\n" + tail_;
    }
    return text;
}

std::optional<int> CommandLine::parse(const std::vector<std::string>& args,
                                      std::vector<std::string>& operands, bool stopAtOperand) {
    // getopt_long returns an option's letter, so these values must equal the short names pushed
    // below.
    enum : int { kHelp = 'h', kVersion = 'V' };
    std::vector<CliOption> all = options_;
    all.push_back({'h', "help", "", "", {}});
    all.push_back({'V', "version", "", "", {}});

    // "+" stops at the first operand; ":" reports a missing value apart from an unknown option.
    std::string shortOptions = stopAtOperand ? "+:" : ":";
    std::vector<option> longOptions;
    // Both spellings of an option yield its letter. A long-only option yields 256 plus its index
    // in `all`, so the one at index 3 gives 259 and cannot collide with a letter, which the
    // unsigned char cast keeps within 0 to 255.
    auto valueOf = [](const CliOption& o, std::size_t i) {
        return o.shortName ? static_cast<int>(static_cast<unsigned char>(o.shortName))
                           : kLongOnlyBase + static_cast<int>(i);
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CliOption& o = all[i];
        const bool takesValue = !o.valueName.empty();
        if (o.shortName) {
            shortOptions += o.shortName;
            if (takesValue) {
                shortOptions += ':';
            }
        }
        // The table points into the strings of `all`, which must not change from here until
        // parsing ends.
        longOptions.push_back({o.longName.c_str(), takesValue ? required_argument : no_argument,
                               nullptr, valueOf(o, i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::string program(kProgramName);
    // getopt_long wants mutable pointers and reorders them. The copies own the characters, so
    // `args` stays as it was, and they must not be resized once their pointers are in argv.
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    auto find = [&](int value) -> const CliOption* {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (valueOf(all[i], i) == value) {
                return &all[i];
            }
        }
        return nullptr;
    };
    // The option as typed: a long one is the argument just passed, a short one its letter.
    auto typedName = [&](const CliOption* o) {
        // For a long option the text from '=' on is dropped, so "--quiet=1" is reported as
        // "--quiet".
        const std::string last = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (last.rfind("--", 0) == 0) {
            return last.substr(0, last.find('='));
        }
        return o ? std::string("-") + o->shortName : last;
    };

    // Silences getopt's own messages; the errors are worded below instead.
    opterr = 0;
    optind = 0;  // glibc: start afresh, also after an earlier parse
    for (;;) {
        const int c =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) {
            break;
        }
        if (c == ':') {
            return usageError(command_, "option " + typedName(find(optopt)) + " needs a value");
        }
        if (c == '?') {
            const CliOption* known = find(optopt);
            // optopt holds the option's value when a long flag was given "=value", the letter for
            // an unknown short option, and 0 for an unknown or ambiguous long name.
            if (optopt != 0 && known) {
                return usageError(command_, "option " + typedName(known) + " takes no value");
            }
            if (optopt != 0) {
                return usageError(command_,
                                  std::string("unknown option -") + static_cast<char>(optopt));
            }
            const std::string name = typedName(nullptr);
            std::string candidates;
            for (const CliOption& o : all) {
                // A prefix test collects what an abbreviation could mean: with --names and
                // --names-file registered, "--na" matches both. Two or more candidates put a comma
                // in the list, which tells an ambiguous name from an unknown one.
                if (("--" + o.longName).rfind(name, 0) == 0) {
                    candidates += (candidates.empty() ? "" : ", ") + ("--" + o.longName);
                }
            }
            if (candidates.find(',') != std::string::npos) {
                return usageError(command_,
                                  "option " + name + " is ambiguous (" + candidates + ")");
            }
            return usageError(command_, "unknown option " + name);
        }
        if (c == kHelp) {
            std::cout << usage();
            return kExitOk;
        }
        if (c == kVersion) {
            std::cout << kProgramName << " " << TALLYSCOPE_VERSION << "\n";
            return kExitOk;
        }
        const CliOption* o = find(c);
        if (o && o->apply) {
            // optarg is null for a flag, which becomes "". An error ends the parse at once, but
            // the options before it have already been applied.
            if (auto error = o->apply(optarg ? optarg : "")) {
                return usageError(command_, *error);
            }
        }
    }
    // By now getopt_long has moved the options ahead of the operands, unless "+" stopped it at the
    // first one, so all from optind on is operands, in the order given. Earlier contents of
    // `operands` are replaced.
    operands.assign(argv.begin() + optind, argv.begin() + argc);
    return std::nullopt;
}

}  // namespace tallyscope
