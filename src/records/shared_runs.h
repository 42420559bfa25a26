// Runs of fields that several softswitch and operator layouts repeat.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/field.h"

namespace tallyscope {

// A number group of 36 bytes: property byte, 32 packed digits, Net byte, Lata digit word.
constexpr std::array<Field, 4> numberGroup(std::uint16_t offset, std::string_view prop,
                                           std::string_view number, std::string_view net,
                                           std::string_view lata) {
    using enum Decoding;
    return {{
        {prop, offset, 1, Decimal},
        {number, static_cast<std::uint16_t>(offset + 1), 32, BcdLowFirst},
        {net, static_cast<std::uint16_t>(offset + 33), 1, Decimal},
        {lata, static_cast<std::uint16_t>(offset + 34), 2, NibbleWord},
    }};
}

}  // namespace tallyscope
