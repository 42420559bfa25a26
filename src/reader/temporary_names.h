// The names exports give their unfinished files. They are hidden and carry a mark, so that a
// file left behind by a crash or power cut is recognisable and never read as records.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

// "DIR/.NAME.tallyscope-XXXXXX" beside `target`, a pattern for mkstemp.
std::string temporaryPattern(const std::string& target);
// "DIR/.tallyscope-XXXXXX", for a target whose name leaves no room for the longer form.
std::string shortTemporaryPattern(const std::string& target);
// True for a folder entry name of either form.
bool isTemporaryName(std::string_view name);

}  // namespace tallyscope
