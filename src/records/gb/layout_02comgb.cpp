/*
 * Joins three runs of fields into one column table: the head shared with TitleTable02ISDN, a
 * stretch for kind 0x30, and the party fields. Offsets point into the area that ComGb02Blocks
 * fills, so changing a split there changes what these columns show.
 */
#include "records/gb/layout_02comgb.h"

#include "records/gb/gb02_head.h"

namespace tallyscope {
namespace {

using enum Decoding;

// The kind-0x30 split moves record bytes from 65 on up by 15: TransProp at area 115 is record byte
// 100.
constexpr Field kTranslatedToTransparent[] = {
    Field{"TransProp            ", 115, 1, Decimal}.onlyKinds(kOnlyKind30),
    Field{"translatedNumber     ", 116, 14, BcdHighFirstE}.onlyKinds(kOnlyKind30),
    Field{"LocaProp             ", 130, 1, Decimal}.onlyKinds(kOnlyKind30),
    Field{"locationNumber       ", 131, 12, BcdHighFirstE}.onlyKinds(kOnlyKind30),
    Field{"typeOfTraffic        ", 143, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"chargeRateModulator  ", 145, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"surchargeType        ", 147, 1, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"surchargeValue       ", 148, 2, HexBytes}.onlyKinds(kOnlyKind30),
    Field{"TransparentParameter ", 150, 20, HexBytes}.onlyKinds(kOnlyKind30),
};

// Area bytes 170 to 200; the framing puts the last record bytes of kinds 0x10 and 0x40 here.
// Bytes 201 to 220 are not shown.
constexpr Field kPartyTail[] = {
    Field{"bCusProp             ", 170, 1, Decimal}.onlyKinds(kAllButKind10),
    {"bPreTpProp           ", 171, 1, Decimal},
    {"sdnPreTpNo           ", 172, 14, BcdHighFirstE},
    {"bUniProp             ", 186, 1, Decimal},
    {"sdnUniNo             ", 187, 14, BcdHighFirstE},
    {"reserved2            ", 0, 0, Empty},
    {"reserved3            ", 0, 0, Empty},
};

}  // namespace

const Layout& TitleTable02GB() {
    // The pairs retitle shared head columns for this table alone, by position from 0, so 17 is
    // LinkNo. A field inserted before them in kGb02Head means renumbering them.
    static const Layout layout{"TitleTable02GB",
                               {kGb02Head, kTranslatedToTransparent, kPartyTail},
                               {{8, "endDateAndTime       "},
                                {14, "SS                   "},
                                {16, "LinkProp             "},
                                {17, "LinkNo               "}}};
    return layout;
}

}  // namespace tallyscope
