// JSON string literals for the commands' --json output.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

// `text` as a quoted JSON string: quotes, backslashes and control bytes escaped; other bytes
// pass as they are.
std::string jsonString(std::string_view text);

}  // namespace tallyscope
