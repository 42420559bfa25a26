// The 37-byte trunk block of the softswitch records, once per call side.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/field.h"

namespace tallyscope {

using TrunkTitles = std::array<std::string_view, 13>;

inline constexpr TrunkTitles kIncomingTrunkTitles559 = {
    "bInTrkGrpType", "tInTrkGrpNo",  "tInTrkCrctNo", "tInTrkConnectTime", "tInTrkDisConnectTime",
    "OrigClli",      "OrigMem",      "bInMGType",    "wInMGID",           "bOpSSIPAddr",
    "bOpMGIPAddr",   "bOpRtpIPAddr", "bOpProtocol"};
inline constexpr TrunkTitles kOutgoingTrunkTitles559 = {"bOutTrkGrpType",
                                                        "tOutTrkGrpNo",
                                                        "tOutTrkCircuitNo",
                                                        "tOutTrkConnectTime",
                                                        "tOutTrkDisConnectTime",
                                                        "TermClli",
                                                        "TermMem",
                                                        "wOutMGType",
                                                        "wOutMGID",
                                                        "bTpSSIPAddr",
                                                        "bTpMGIPAddr",
                                                        "bTpRtpIPAddr",
                                                        "bTpProtocol"};

// Group type, group and circuit numbers, connect and disconnect times, two point codes, MG type
// and id, three IPv4 addresses and the protocol byte. Point codes and addresses list their bytes
// in record order whatever the byte-order switch says.
constexpr std::array<Field, 13> trunkBlock(std::uint16_t at, const TrunkTitles& t) {
    using enum Decoding;
    auto o = [at](int delta) { return static_cast<std::uint16_t>(at + delta); };
    return {{
        {t[0], o(0), 1, Decimal},
        {t[1], o(1), 2, Decimal},
        {t[2], o(3), 2, Decimal},
        {t[3], o(5), 5, Time2000Ms},
        {t[4], o(10), 5, Time2000Ms},
        {t[5], o(15), 3, Triple},
        {t[6], o(18), 3, Triple},
        {t[7], o(21), 1, Decimal},
        {t[8], o(22), 2, Decimal},
        {t[9], o(24), 4, IPv4},
        {t[10], o(28), 4, IPv4},
        {t[11], o(32), 4, IPv4},
        {t[12], o(36), 1, Decimal},
    }};
}

}  // namespace tallyscope
