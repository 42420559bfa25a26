/*
 * Describes one set of columns for GB records whose kinds differ in length and content.
 * GbBlockFormat first lays a record into a cleared area, then decodes that area with this table. A
 * field's kind rule is tested against the high nibble of byte 0, and a kind it leaves out gets an
 * empty cell instead of whatever the area holds there. Failflag has no rule and sits at area 151,
 * which is record byte 140 for kind 0x30 and byte 74 for kind 0x10 of VelkorGbBlocks.
 */
#include "records/gb/layout_gb.h"

#include "records/gb/gb_kinds.h"

namespace tallyscope {
namespace {

using enum Decoding;

// Offsets are GbRecord offsets; the framing lays each kind's bytes into the area.
constexpr Field kGbFields[] = {
    {"PartType             ", 0, 1, Hex0x},
    Field{"sequenceNumber       ", 1, 4, SignedDecimal}.in(Order::Big),
    {"callingProp          ", 5, 1, Decimal},
    {"callingNumber        ", 6, 10, BcdHighFirstE},
    {"calledProp           ", 16, 1, Decimal},
    {"calledNumber         ", 17, 10, BcdHighFirstE},
    {"answerDateAndTime    ", 27, 6, HexBytes},
    {"CallTypeAndTT1       ", 33, 1, HexBytes},
    {"endDateAndTime      ", 34, 6, HexBytes},
    {"CauseAndTT2          ", 40, 1, HexBytes},
    {"Duration             ", 41, 4, HexBytes},
    {"ChargeFlag           ", 45, 2, HexBytes},
    {"InTrk                ", 47, 2, HexBytes},
    {"OutTrk               ", 49, 2, HexBytes},
    {"SS7                ", 51, 7, HexBytes0x},
    {"ChargeID             ", 58, 1, Decimal},
    {"LinkProp  ", 59, 1, Decimal},
    Field{"LinkNo    ", 60, 10, BcdHighFirstE}.onlyKinds(kAllButKind30),
    Field{"fee                  ", 70, 4, HexBytes}.onlyKinds(kAllButKind30),
    Field{"BearerSvc            ", 74, 1, Decimal}.onlyKinds(kAllButKind10),
    Field{"TeleSvc              ", 75, 1, Decimal}.onlyKinds(kAllButKind10),
    Field{"UUS1                 ", 76, 1, Decimal}.onlyKinds(kAllButKind10),
    Field{"UUS3                 ", 77, 1, Decimal}.onlyKinds(kAllButKind10),
    Field{"SpOpNo               ", 78, 5, BcdHighFirstE}.onlyKinds(kAllButKind10),
    Field{"SpTpNo               ", 83, 5, BcdHighFirstE}.onlyKinds(kAllButKind10),
    Field{"CtxNo                ", 88, 2, HexBytes}.onlyKinds(kAllButKind10),
    Field{"BilledProp           ", 90, 1, Decimal}.onlyKinds(kAllButKind10),
    Field{"BilledNo             ", 91, 11, BcdHighFirstE}.onlyKinds(kAllButKind10),
    Field{"TransProp            ", 102, 1, Decimal}.onlyKinds(kOnlyKind30),
    Field{"translatedNumber     ", 103, 10, BcdHighFirstE}.onlyKinds(kOnlyKind30),
    Field{"LocaProp             ", 113, 1, Decimal}.onlyKinds(kOnlyKind30),
    Field{"locationNumber       ", 114, 10, BcdHighFirstE}.onlyKinds(kOnlyKind30),
    Field{"typeOfTraffic        ", 124, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"chargeRateModulator  ", 126, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"surchargeType        ", 128, 1, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"surchargeValue       ", 129, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"TransparentParameter ", 131, 20, HexBytes}.onlyKinds(kOnlyKind30),
    {"Failflag             ", 151, 1, Decimal},
    {"reserved2            ", 0, 0, Empty},
    {"reserved3            ", 0, 0, Empty},
};

}  // namespace

// The record size of this layout becomes the size of the area that four of the block formats fill.
// The kind-0x30 split of a 160-byte record puts 101 bytes at area 70 and so ends at 171; a smaller
// size makes the GbBlockFormat constructor throw.
const Layout& TitleTableGB() {
    // Built on the first call and then shared, so GbBlockFormat::layouts(), which compares
    // addresses, lists it once however many kinds use it.
    static const Layout layout{"TitleTableGB", {kGbFields}};
    return layout;
}

}  // namespace tallyscope
