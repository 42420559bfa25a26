// Runs of fields that the 863- and 898-byte records of release 2.0.1.03R2 both carry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/field.h"

namespace tallyscope {

// A physical number of 35 bytes: a number group without its property byte.
constexpr std::array<Field, 3> phyNumber(std::uint16_t offset, std::string_view number,
                                         std::string_view net, std::string_view lata) {
    using enum Decoding;
    return {{
        {number, offset, 32, BcdLowFirst},
        {net, static_cast<std::uint16_t>(offset + 32), 1, Decimal},
        {lata, static_cast<std::uint16_t>(offset + 33), 2, NibbleWord},
    }};
}

// The four one-byte fields that close the record.
constexpr std::array<Field, 4> closingFlags(std::uint16_t offset) {
    using enum Decoding;
    auto o = [offset](int delta) { return static_cast<std::uint16_t>(offset + delta); };
    return {{
        {"bFailFlag", o(0), 1, Decimal},
        {"bCtxSetCat", o(1), 1, Decimal},
        {"bChargedPartyInd", o(2), 1, Decimal},
        {"bInFFlag", o(3), 1, Decimal},
    }};
}

}  // namespace tallyscope
