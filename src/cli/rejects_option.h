// decode --rejects FILE: the records that check flags, written beside the normal output.
#pragma once

#include <optional>

#include "cli/decode_options.h"
#include "reader/record_index.h"

namespace tallyscope {

void addRejectsOption(CommandLine& line, DecodeOptions& options);

// A usage error when the rejects file would be the output itself; nullopt otherwise.
std::optional<int> checkRejectsTarget(const CommandLine& line, const DecodeOptions& options);

// Writes the rejects file when one was asked for; returns the exit status.
int writeRejectsFile(const RecordIndex& index, const DecodeOptions& options);

}  // namespace tallyscope
