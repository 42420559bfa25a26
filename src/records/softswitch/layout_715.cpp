/*
 * Builds the 715-byte record's table once, on first use, by laying runs of fields end to end: the
 * 559-byte table's columns, two gateways, the media channels, then fax and roaming. Each run's
 * offset is written by hand, so the runs must meet: 559 + 36 is 595, 595 + 36 is 631, and the last
 * run goes from 695 up to 715. A second list then retitles columns, and the 863- and 898-byte
 * tables take their leading columns from the result.
 */
#include "records/softswitch/layout_715.h"

#include <array>

#include "records/shared_runs.h"
#include "records/softswitch/layout_559.h"

namespace tallyscope {
namespace {

using enum Decoding;

// A 16-bit offset plus an int is an int, which braces refuse to narrow when it is not a constant,
// hence the cast.
constexpr std::uint16_t at(std::uint16_t base, int delta) {
    return static_cast<std::uint16_t>(base + delta);
}

// A media gateway: its domain name, zero-ended (a name that fills its 30 bytes runs on into the
// bytes after it), and its MAC address.
constexpr std::array<Field, 2> mgEntry(std::uint16_t offset, std::string_view domainName,
                                       std::string_view macAddr) {
    // From 559, the name covers bytes 559 to 588 and the MAC address 589 to 594.
    return {{
        {domainName, offset, 30, ZeroText},
        {macAddr, at(offset, 30), 6, HexBytes0x},
    }};
}

constexpr Field kFaxAndRoaming[] = {
    {"tOpenFaxChannelTime", 695, 5, Time2000Ms},
    {"wFaxChannelID", 700, 2, Decimal},
    {"bFaxDirection", 702, 1, Decimal},
    {"dwFaxDuration", 703, 4, Decimal32},
    {"dwFaxBandWidth", 707, 4, Decimal32},
    {"bOpRoamTag", 711, 1, Decimal},
    {"bTpRoamTag", 712, 1, Decimal},
    {"bOpCtxSet", 713, 1, Decimal},
    {"bTpCtxSet", 714, 1, Decimal},
};

}  // namespace

// The numbers in the second list are column positions counted from 0, not byte offsets. All lie
// below 112, so adding or removing a column in the 559-byte table shifts which ones are renamed.
const Layout& TitleTable715() {
    static const Layout layout{"TitleTable715",
                               {
                                   TitleTable559().fields(),
                                   mgEntry(559, "bOpMGDomainName", "bOpMGMacAddr"),
                                   mgEntry(595, "bTpMGDomainName", "bTpMGMacAddr"),
                                   mediaChannels(631),
                                   kFaxAndRoaming,
                               },
                               {
                                   // The 559-byte prefix under this release's titles.
                                   {40, "bIngressOPC"},
                                   {41, "bIngressDPC"},
                                   {57, "bEgressOPC"},
                                   {58, "bEgressDPC"},
                                   {59, "bOutMGType"},
                                   {72, "dwCost"},
                                   {84, "tAuthorityCode"},
                                   {85, "chargedPartyIdent"},
                                   {86, "bLocRoutNo"},
                                   {106, "tariffRegimeCode"},
                                   {107, "inServiceIdentity"},
                                   {108, "chargeRateModulator"},
                                   {109, "inSurchargeType"},
                                   {110, "inSurchargeValue"},
                                   {111, "inServiceSpec"},
                               }};
    return layout;
}

}  // namespace tallyscope
