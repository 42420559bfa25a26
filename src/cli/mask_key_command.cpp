// mask-key: a new key for hmac and ff1 masking.
#include <charconv>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "privacy/mask_key.h"

namespace tallyscope {
namespace {

constexpr const char* kMaskKeyHead =
    "Usage: tallyscope-cli mask-key -o FILE [OPTIONS]\n"
    "\n"
    "Writes a new key for --mask hmac and ff1 to FILE: random bytes from the system's random\n"
    "source as hex digits, readable by you alone (mode 0600). Keep it: only the same key\n"
    "gives the same pseudonyms again, and unmask needs it.\n";

constexpr const char* kMaskKeyTail =
    "Exit status: 0 success, 1 FILE cannot be written (or exists, without --force), 2 a\n"
    "usage error.\n";

}  // namespace

// Checks the whole command line before writeNewMaskKey is called, so a usage error leaves an
// existing FILE as it was.
int runMaskKey(const std::vector<std::string>& args) {
    std::optional<std::string> output;
    // The key's length in bytes, not in hex digits: 32 bytes are 256 bits and make 64 digits in
    // the file, 16 bytes are 128 bits and make 32.
    std::size_t size = 32;
    bool replace = false;
    CommandLine line("mask-key", kMaskKeyHead, kMaskKeyTail);
    line.add({'o', "output", "FILE", "where the key goes",
              [&output](const std::string& v) -> std::optional<std::string> {
                  // "-" is the usual name for standard output, so it is refused along with the
                  // empty name and no file called "-" is created.
                  if (v.empty() || v == "-") {
                      return std::string(
                          "--output takes a file: a key is not for standard "
                          "output");
                  }
                  output = v;
                  return std::nullopt;
              }});
    line.add({0, "bytes", "N", "32 (default: ff1 over AES-256) or 16 (AES-128)",
              [&size](const std::string& v) -> std::optional<std::string> {
                  // Compared as text, so "032" is refused like every other length, and the choice
                  // below has only two cases left.
                  if (v != "16" && v != "32") {
                      return std::string("--bytes takes 16 or 32");
                  }
                  size = v == "16" ? 16 : 32;
                  return std::nullopt;
              }});
    line.add({0, "force", "", "replace FILE when it exists",
              [&replace](const std::string&) -> std::optional<std::string> {
                  replace = true;
                  return std::nullopt;
              }});
    std::vector<std::string> operands;
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    // A lone name, as in "mask-key my.key", is refused and not taken for the output file; the
    // key's place has to be given with -o.
    if (!operands.empty()) {
        return usageError(line.command(), "mask-key takes no PATH; the key goes to -o FILE");
    }
    if (!output) {
        return usageError(line.command(), "mask-key needs -o FILE");
    }
    try {
        // With `replace` false an existing FILE is an error, which matters because pseudonyms made
        // with an overwritten key could no longer be reproduced or unmasked.
        writeNewMaskKey(*output, size, replace);
    } catch (const MaskKeyError& error) {
        printError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tallyscope
