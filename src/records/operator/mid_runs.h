// The shapes that the 762-byte MID record repeats: party numbers and trunk sides.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/field.h"
#include "records/shared_runs.h"

namespace tallyscope {

// Prop, number, Net, Lata, Noc, ChgGrp and flag titles of one party number.
using PartyTitles = std::array<std::string_view, 7>;

// A party number of 41 bytes: a number group, then the Noc and charge-group words and a flag byte.
constexpr std::array<Field, 7> partyNumber(std::uint16_t at, const PartyTitles& t) {
    using enum Decoding;
    const auto group = numberGroup(at, t[0], t[1], t[2], t[3]);
    auto o = [at](int delta) { return static_cast<std::uint16_t>(at + delta); };
    return {{
        group[0],
        group[1],
        group[2],
        group[3],
        {t[4], o(36), 2, Decimal},
        {t[5], o(38), 2, Decimal},
        {t[6], o(40), 1, Decimal},
    }};
}

using TrunkSideTitles = std::array<std::string_view, 17>;

// One call side's trunk of 76 bytes. Point codes and addresses show their bytes in record order
// whatever the byte-order switch says; the MG domain name is zero-ended text that runs on into
// the following bytes when its own 30 hold no zero byte.
constexpr std::array<Field, 17> trunkSide(std::uint16_t at, const TrunkSideTitles& t) {
    using enum Decoding;
    auto o = [at](int delta) { return static_cast<std::uint16_t>(at + delta); };
    return {{
        {t[0], o(0), 1, Decimal},       // group type
        {t[1], o(1), 2, Decimal},       // group number
        {t[2], o(3), 2, Decimal},       // circuit number
        {t[3], o(5), 2, Decimal},       // charge group
        {t[4], o(7), 1, Decimal},       // flag
        {t[5], o(8), 5, Time2000Ms},    // connect
        {t[6], o(13), 5, Time2000Ms},   // disconnect
        {t[7], o(18), 3, Triple},       // originating point code
        {t[8], o(21), 3, Triple},       // destination point code
        {t[9], o(24), 1, Decimal},      // MG type
        {t[10], o(25), 2, Decimal},     // MG id
        {t[11], o(27), 4, IPv4},        // softswitch address
        {t[12], o(31), 4, IPv4},        // MG address
        {t[13], o(35), 4, IPv4},        // RTP address
        {t[14], o(39), 30, ZeroText},   // MG domain name
        {t[15], o(69), 6, HexBytes0x},  // MG MAC address
        {t[16], o(75), 1, Decimal},     // protocol
    }};
}

}  // namespace tallyscope
