// --mask, --key-file and --mask-tweak, for every command that writes records or calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "privacy/row_masker.h"

namespace tallyscope {

struct MaskOptions {
    std::vector<MaskRule> rules;  // in the order given
    std::optional<std::string> keyFile;
    std::string tweak;
};

void addMaskOptions(CommandLine& line, MaskOptions& options);

// The masking of `columns` (the record type `typeName`, or the calls table) that the options
// ask for, with its key; nullopt when nothing is masked. Prints the key file's warning. An exit
// status when the command must end: a target with no column, ff1 on a column of no digits
// (usage errors), or a key that is missing or unreadable.
std::optional<int> prepareMasking(const CommandLine& line, const MaskOptions& options,
                                  const std::vector<MaskColumn>& columns, std::string_view typeName,
                                  std::optional<Masking>& masking);

// The key the options give (--key-file, else TALLYSCOPE_MASK_KEY); prints the key file's
// warning. An exit status on a key that cannot be read, or none when `required`.
std::optional<int> loadKey(const MaskOptions& options, std::optional<MaskKey>& key);

}  // namespace tallyscope
