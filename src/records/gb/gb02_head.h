// Columns 0 to 27 of the two 02GB layouts: the GB fields with a 14-byte called number,
// 7-byte times and 14-byte link and billed numbers.
#pragma once

#include "records/field.h"
#include "records/gb/gb_kinds.h"

namespace tallyscope {

// Titles as TitleTable02ISDN stores them.
inline constexpr Field kGb02Head[] = {
    {"PartType             ", 0, 1, Decoding::Hex0x},
    Field{"sequenceNumber       ", 1, 4, Decoding::SignedDecimal}.in(Order::Big),
    {"callingProp          ", 5, 1, Decoding::Decimal},
    {"callingNumber        ", 6, 10, Decoding::BcdHighFirstE},
    {"calledProp           ", 16, 1, Decoding::Decimal},
    {"calledNumber         ", 17, 14, Decoding::BcdHighFirstE},
    {"answerDateAndTime    ", 31, 7, Decoding::HexBytes},
    {"CallTypeAndTT1       ", 38, 1, Decoding::HexBytes},
    {"endDateAndTime      ", 39, 7, Decoding::HexBytes},
    {"CauseAndTT2          ", 46, 1, Decoding::HexBytes},
    {"Duration             ", 47, 4, Decoding::HexBytes},
    {"ChargeFlag           ", 51, 2, Decoding::HexBytes},
    {"InTrk                ", 53, 2, Decoding::HexBytes},
    {"OutTrk               ", 55, 2, Decoding::HexBytes},
    {"SS7                ", 57, 7, Decoding::HexBytes0x},
    {"ChargeID             ", 64, 1, Decoding::Decimal},
    Field{"LinkProp  ", 65, 1, Decoding::Decimal}.onlyKinds(kAllButKind30),
    Field{"LinkNo    ", 66, 14, Decoding::BcdHighFirstE}.onlyKinds(kAllButKind30),
    {"fee                  ", 80, 4, Decoding::HexBytes},
    Field{"BearerSvc            ", 84, 1, Decoding::Decimal}.onlyKinds(kAllButKind10),
    Field{"TeleSvc              ", 85, 1, Decoding::Decimal}.onlyKinds(kAllButKind10),
    Field{"UUS1                 ", 86, 1, Decoding::Decimal}.onlyKinds(kAllButKind10),
    Field{"UUS3                 ", 87, 1, Decoding::Decimal}.onlyKinds(kAllButKind10),
    Field{"SpOpNo               ", 88, 5, Decoding::BcdHighFirstE}.onlyKinds(kAllButKind10),
    Field{"SpTpNo               ", 93, 5, Decoding::BcdHighFirstE}.onlyKinds(kAllButKind10),
    Field{"CtxNo                ", 98, 2, Decoding::HexBytes}.onlyKinds(kAllButKind10),
    Field{"BilledProp           ", 100, 1, Decoding::Decimal}.onlyKinds(kAllButKind10),
    Field{"BilledNo             ", 101, 14, Decoding::BcdHighFirstE}.onlyKinds(kAllButKind10),
};

}  // namespace tallyscope
