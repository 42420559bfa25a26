// --layout FILE: record file types that layout files add, for the commands that take them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace tallyscope {

// Adds the repeatable --layout FILE to `line`; the paths collect in `paths`, in order.
void addLayoutFileOption(CommandLine& line, std::vector<std::string>& paths);

// Adds the types of the files after the built-in ones, in order. A file that cannot be read or
// is not a layout ends the command: its one message (path and line) and exit status 2.
std::optional<int> addLayoutFileTypes(const std::vector<std::string>& paths);

}  // namespace tallyscope
