// Moments on the exchange's clock as users write them: "2025-03-01", "2025-03-01T10:00",
// "2025-03-01 10:00:05".
#pragma once

#include <optional>
#include <string_view>

#include "calls/call.h"

namespace tallyscope {

// nullopt when the text is no such date or date-time.
std::optional<LocalSeconds> parseLocalTime(std::string_view text);

}  // namespace tallyscope
