// The options that say what each side of a reconcile is: its type, a table's map, time format,
// duration unit and encoding, and which paths follow --with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "reconcile/read_side.h"

namespace tallyscope {

struct SideOptions {
    SideSource source;
    std::string type = "auto";
};

// --left-type T, --left-map MAP, ... for `name` "left" (and the same for "right").
void addSideOptions(CommandLine& line, const std::string& name, SideOptions& side);

// "5", "5s", "2m", "1h", "0.5s"; a sign when `signedValue`. Seconds.
std::optional<double> parseSeconds(std::string_view text, bool signedValue);

// The paths after --with, up to the next option, are the right side's: they are taken out of
// `args` and returned.
std::vector<std::string> takeRightPaths(std::vector<std::string>& args);

}  // namespace tallyscope
