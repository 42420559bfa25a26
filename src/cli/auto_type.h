// decode --type auto: the record file type that detection finds for the inputs.
#pragma once

#include <optional>

#include "cli/decode_options.h"

namespace tallyscope {

// Detects the type of every input file and, when all that hold records agree on one clear
// candidate, sets options.entry (and the byte order, unless one was given), saying which on
// standard error. Otherwise lists the candidates and returns the usage exit status.
std::optional<int> chooseAutoType(DecodeOptions& options);

// After parsing: a usage error unless a type (or auto) and a path were given; then, for auto,
// chooseAutoType(). Returns an exit status when the command must end now.
std::optional<int> resolveType(const CommandLine& line, DecodeOptions& options);

}  // namespace tallyscope
