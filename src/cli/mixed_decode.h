// decode --type auto over a folder of several record file types: one output per type.
#pragma once

#include <optional>

#include "cli/decode_options.h"

namespace tallyscope {

// decode's work once options.entry is set: read, query and write.
int decodeAs(const CommandLine& line, DecodeOptions& options);

// When the inputs clearly are of more than one type, decodes each type's files with that type
// into OUT/INDEX-ENTRY.EXT (OUT a folder, made when missing), names the files of no clear type
// and returns the exit status: 1 when a file was skipped or a decode failed. Without --output
// the run is refused, naming the types found. nullopt when the inputs are of one type (or
// none), for decode to go on as before.
std::optional<int> decodeMixedTypes(const CommandLine& line, DecodeOptions& options);

}  // namespace tallyscope
