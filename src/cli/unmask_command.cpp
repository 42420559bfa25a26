// unmask: ff1 reversed in CSV or JSON Lines that decode or calls wrote, or in one value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/decode_options.h"
#include "export/output.h"
#include "privacy/text_unmasker.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr const char* kUnmaskHead =
    "Usage: tallyscope-cli unmask --mask RULE... [OPTIONS] [INPUT]\n"
    "       tallyscope-cli unmask --value DIGITS [OPTIONS]\n"
    "\n"
    "Reverses ff1 masking with the key, tweak and --mask rules it was made with: in INPUT\n"
    "(CSV or JSON Lines as decode or calls wrote it; - or none: standard input), every\n"
    "other byte as it stands, or in one value. Columns masked with hmac, keep or drop cannot\n"
    "be reversed and stay as they are. @ROLE and @numbers need the --type the text was\n"
    "decoded with, except for the calls table, whose columns are named after the roles.\n";

constexpr const char* kUnmaskTail =
    "Exit status: 0 success, 1 the input, key or output cannot be read or written, 2 a usage\n"
    "error.\n";

constexpr std::size_t kReadSize = 1 << 20;

// Reverses one value without a table around it, by building a masking plan by hand for a single
// ff1 column titled "--value". The same title is passed to unmaskDigits().
int unmaskValue(const std::string& value, const MaskOptions& mask) {
    std::optional<MaskKey> key;
    if (auto status = loadKey(mask, key)) {
        return *status;
    }
    // loadKey() can return no status and still leave the key unset, when none was given. That is a
    // usage error here, as there is nothing to reverse with.
    if (!key) {
        printError("unmask needs the key the value was masked with (--key-file FILE or " +
                   std::string(kMaskKeyVariable) + ")");
        return kExitUsage;
    }
    Masking masking;
    masking.key = std::move(key);
    masking.tweak = mask.tweak;
    masking.plan.methods = {MaskMethod{MaskMethodKind::Ff1}};
    masking.plan.columns = {0};
    masking.plan.titles = {"--value"};
    RowMasker masker(masking);
    // unmaskDigits() changes its argument in place, so it works on a copy. The copy is printed
    // after the call succeeds; a MaskError leaves standard output without a result.
    std::string text = value;
    try {
        masker.unmaskDigits(text, "--value");
    } catch (const MaskError& error) {
        printError(error.what());
        return kExitFailure;
    }
    std::cout << text << '\n';
    return kExitOk;
}

}  // namespace

// Checks everything that can be judged from the arguments before it loads the key, and loads the
// key before it opens a file. A usage error therefore leaves input and output untouched. After
// that the text flows from read() through the unmasker to the output in pieces, and commit() ends
// a successful run.
int runUnmask(const std::vector<std::string>& args) {
    DecodeOptions options;
    std::optional<std::string> value;
    std::optional<UnmaskFormat> format;
    std::optional<std::string> output;
    CommandLine line("unmask", kUnmaskHead, kUnmaskTail);
    addTypeOption(line, options);
    addMaskOptions(line, options.mask);
    line.add({0, "value", "DIGITS", "reverse ff1 in this one value and print it",
              [&value](const std::string& v) -> std::optional<std::string> {
                  value = v;
                  return std::nullopt;
              }});
    line.add({'f', "format", "F", "csv or jsonl (default: jsonl for .jsonl and .ndjson, else csv)",
              [&format](const std::string& v) -> std::optional<std::string> {
                  if (v == "csv") {
                      format = UnmaskFormat::Csv;
                  } else if (v == "jsonl") {
                      format = UnmaskFormat::JsonLines;
                  } else {
                      // Returned text is the error message for the option; nullopt means the value
                      // was accepted.
                      return "unmask reads csv or jsonl, not '" + v + "'";
                  }
                  return std::nullopt;
              }});
    line.add({'o', "output", "P", "write to P (replaced only when complete); default or -: stdout",
              [&output](const std::string& v) -> std::optional<std::string> {
                  if (v.empty()) {
                      return std::string("option --output needs a value");
                  }
                  // "-" clears the target, so in "-o a.csv -o -" the later option wins and the
                  // text goes to standard output.
                  output = v == "-" ? std::nullopt : std::optional<std::string>(v);
                  return std::nullopt;
              }});
    std::vector<std::string> inputs;
    if (auto status = line.parse(args, inputs)) {
        return *status;
    }
    if (auto status = finishTypeOption(line, options)) {
        return *status;
    }
    // Handled before the check for rules, because a single value needs none: its method is fixed
    // as ff1.
    if (value) {
        if (!inputs.empty()) {
            return usageError(line.command(), "--value takes no INPUT");
        }
        return unmaskValue(*value, options.mask);
    }
    if (options.mask.rules.empty()) {
        return usageError(line.command(), "unmask needs the --mask rules the text was masked with");
    }
    if (inputs.size() > 1) {
        return usageError(line.command(), "unmask reads one INPUT");
    }
    const std::string input = inputs.empty() ? "-" : inputs[0];
    if (!format) {
        // The suffix decides only when --format is absent, and its case counts: calls.ndjson is
        // read as JSON Lines, calls.NDJSON as CSV. Standard input has no suffix and is read as
        // CSV.
        const bool json = input.ends_with(".jsonl") || input.ends_with(".ndjson");
        format = json ? UnmaskFormat::JsonLines : UnmaskFormat::Csv;
    }
    std::optional<MaskKey> key;
    if (auto status = loadKey(options.mask, key)) {
        return *status;
    }
    if (!key) {
        printError("unmask needs the key the text was masked with (--key-file FILE or " +
                   std::string(kMaskKeyVariable) + ")");
        return kExitUsage;
    }

    int fd = STDIN_FILENO;
    // Stays empty for standard input. For a named file it holds the device and inode numbers,
    // which identify the file whatever path leads to it, and FileOutput gets them along with the
    // output path.
    std::vector<FileIdentity> identities;
    if (input != "-") {
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            printError("Cannot open file " + input + ": " + std::strerror(errno));
            return kExitFailure;
        }
        struct stat status {};
        if (::fstat(fd, &status) == 0) {
            identities.push_back({status.st_dev, status.st_ino});
        }
    }
    // Both ways out of the copying below call this. Descriptor 0 was not opened here, so it is
    // left open.
    const auto closeInput = [fd] {
        if (fd != STDIN_FILENO) {
            ::close(fd);
        }
    };
    try {
        // Created inside the try block, so that a failure to open the output is reported and
        // closes the input like a read error.
        std::unique_ptr<Output> out;
        if (output) {
            out = std::make_unique<FileOutput>(*output, identities);
        } else {
            out = std::make_unique<DescriptorOutput>(STDOUT_FILENO, "(standard output)");
        }
        // Without --type no columns are passed, and the unmasker has just the rules and the text
        // to go by. The key is moved out here and must not be used afterwards.
        TextUnmasker unmasker(
            *format, options.mask.rules,
            options.entry ? std::optional(maskColumns(*options.entry)) : std::nullopt,
            std::move(*key), options.mask.tweak);
        std::string buffer(kReadSize, '\0');
        std::string text;
        for (;;) {
            // A pipe may return fewer bytes than asked for; that is no sign of the end, which is a
            // return of 0.
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw FileReadError("Cannot read file " + input + ": " + std::strerror(errno));
            }
            if (got == 0) {
                break;
            }
            // Clearing before feed() keeps the previous piece from being written twice. Memory use
            // does not grow with the file through this buffer, as the text is written out each
            // round.
            text.clear();
            // Pieces end wherever read() stopped, perhaps in the middle of a row or a value. They
            // have to be fed in file order and without gaps.
            unmasker.feed({buffer.data(), static_cast<std::size_t>(got)}, text);
            out->write(text);
        }
        text.clear();
        // Must follow the last feed(): what the unmasker hands over at the end of the text is
        // written here, before the commit.
        unmasker.finish(text);
        out->write(text);
        // An exception from reading, unmasking or writing skips this call, so an incomplete result
        // is not committed.
        out->commit();
        // Asked for after the whole input has passed through. These are notes: the exit status
        // stays 0.
        for (const std::string& column : unmasker.irreversible()) {
            printError("note: " + column + " cannot be reversed and stays as it is");
        }
    } catch (const std::runtime_error& error) {  // WriteError, FileReadError
        closeInput();
        printError(error.what());
        return kExitFailure;
    }
    closeInput();
    return kExitOk;
}

}  // namespace tallyscope
