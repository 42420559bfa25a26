/*
 * Turns the masking options of a command line into a masking that is ready to use. The option
 * handlers only store what is given; after parsing, prepareMasking() plans the rules against the
 * columns being written and, when the plan needs a key, has loadKey() fetch it. The MaskOptions
 * must outlive the parse, since the handlers write into it by reference.
 */
#include "cli/mask_options.h"

#include <variant>

namespace tallyscope {

void addMaskOptions(CommandLine& line, MaskOptions& options) {
    line.add({0, "mask", "RULE",
              "mask a field: TARGET=METHOD, TARGET a title, @ROLE (@calling) or\n"
              "@numbers (every number role and personal digit column); METHOD\n"
              "keep:N, keep-last:N (the others become *), hmac (a keyed pseudonym),\n"
              "ff1 (digits enciphered, same length) or drop; repeatable",
              [&options](const std::string& v) -> std::optional<std::string> {
                  auto parsed = parseMaskRule(v);
                  if (auto* error = std::get_if<std::string>(&parsed)) {
                      return *error;
                  }
                  // Each --mask adds a rule, while a second --key-file or --mask-tweak replaces
                  // the first.
                  options.rules.push_back(std::get<MaskRule>(std::move(parsed)));
                  return std::nullopt;
              }});
    line.add({0, "key-file", "FILE",
              "the key of hmac and ff1: 64 hex digits (32 bytes; 32 hex digits, 16\n"
              "bytes: ff1 over AES-128) or raw bytes; default: $TALLYSCOPE_MASK_KEY",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.keyFile = v;
                  return std::nullopt;
              }});
    line.add({0, "mask-tweak", "TEXT", "ff1's tweak, as bytes (default: empty)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.tweak = v;
                  return std::nullopt;
              }});
}

// A key error ends the command, but finding no key does not: `key` is then left empty and the
// caller decides what that means.
std::optional<int> loadKey(const MaskOptions& options, std::optional<MaskKey>& key) {
    try {
        LoadedMaskKey loaded = loadMaskKey(options.keyFile);
        if (!loaded.warning.empty()) {
            printError("warning: " + loaded.warning);
        }
        key = std::move(loaded.key);
    } catch (const MaskKeyError& error) {
        printError(error.what());
        return kExitFailure;
    }
    return std::nullopt;
}

std::optional<int> prepareMasking(const CommandLine& line, const MaskOptions& options,
                                  const std::vector<MaskColumn>& columns, std::string_view typeName,
                                  std::optional<Masking>& masking) {
    // Cleared first, so that no early return leaves an old masking behind.
    masking.reset();
    if (options.rules.empty()) {
        return std::nullopt;
    }
    auto planned = planMask(options.rules, columns, typeName);
    if (auto* error = std::get_if<std::string>(&planned)) {
        return usageError(line.command(), *error);
    }
    Masking result;
    result.plan = std::get<MaskPlan>(std::move(planned));
    result.tweak = options.tweak;
    // The key is loaded just for a plan that needs one; with other plans the key options are not
    // looked at.
    if (result.plan.keyRule) {
        if (auto status = loadKey(options, result.key)) {
            return status;
        }
        if (!result.key) {
            printError(missingKeyMessage(*result.plan.keyRule));
            return kExitUsage;
        }
    }
    // Handed over once complete, so every failure above leaves `masking` empty.
    masking = std::move(result);
    return std::nullopt;
}

}  // namespace tallyscope
