#include "records/softswitch/layout_tandem.h"

#include "formatters/formatters.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

using enum Decoding;

// Seven bytes of digits, then one more digit in the high nibble of the eighth byte, whose low
// nibble belongs to the next column. That digit is shown in decimal, so 10 to 15 show as such.
void dateAndTime(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    FormatBcdHighFirstE(record.subspan(field.offset, 7), 7, out);
    appendDecimal(out, record[field.offset + 7] >> 4);
}

// The low nibble of the first byte in decimal, then the digits of the second.
void serviceCategory(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    appendDecimal(out, record[field.offset] & 0xF);
    FormatBcdHighFirstE(record.subspan(field.offset + 1, 1), 1, out);
}

// The digits of the first byte, then the high nibble of the second as a digit code; that
// byte's low nibble holds the four flags that follow.
void operationType(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    FormatBcdHighFirstE(record.subspan(field.offset, 1), 1, out);
    out.append(DigitChar(record[field.offset + 1] >> 4));
}

// Titles as stored, padded to 21 characters; "reserved" occurs twice.
constexpr Field kTandem[] = {
    Field{"RecType              ", 0, 1, Decimal}.bits(4, 0xF),
    Field{"PartRecId            ", 0, 1, Decimal}.bits(0, 0xF),
    {"seqNumber            ", 1, 4, Hex0x},
    {"OpProp               ", 5, 1, Digit},
    {"OpNo                 ", 6, 14, BcdHighFirstE},
    {"TpProp               ", 20, 1, Digit},
    {"TpNo                 ", 21, 14, BcdHighFirstE},
    Field{"answerDateAndTime    ", 35, 8}.with(dateAndTime),
    Field{"ServiceCat           ", 42, 2}.with(serviceCategory),
    Field{"endDateAndTime       ", 44, 8}.with(dateAndTime),
    Field{"EndReason            ", 51, 1, Decimal}.bits(0, 0xF),
    {"Duration             ", 52, 4, HexBytes},
    Field{"OpType               ", 56, 2}.with(operationType),
    Field{"ValidId              ", 57, 1, Decimal}.bits(3, 1),
    Field{"ClockId              ", 57, 1, Decimal}.bits(2, 1),
    Field{"FreeId               ", 57, 1, Decimal}.bits(1, 1),
    Field{"AttempCallId         ", 57, 1, Decimal}.bits(0, 1),
    {"InTrk                ", 58, 2, HexBytes},
    {"OutTrk               ", 60, 2, HexBytes},
    {"SS7                  ", 62, 7, HexBytes},
    {"ChargeID             ", 69, 1, Decimal},
    {"LinkProp             ", 70, 1, HexBytes},
    {"LinkNo               ", 71, 14, BcdHighFirstE},
    {"fee                  ", 85, 4, HexBytes},
    {"BearerSvc            ", 89, 1, HexBytes},
    Field{"TeleSvc              ", 90, 1, Decimal}.bits(4, 0xF),
    Field{"reserved             ", 90, 1, Decimal}.bits(0, 0xF),
    {"UUS1                 ", 91, 1, Decimal},
    {"UUS3                 ", 92, 1, Decimal},
    {"SpOpNo               ", 93, 5, BcdHighFirstE},
    {"SpTpNo               ", 98, 5, BcdHighFirstE},
    {"BilledProp           ", 103, 1, HexBytes},
    {"BilledNo             ", 104, 14, BcdHighFirstE},
    {"TransNoProp          ", 118, 1, HexBytes},
    {"TransNo              ", 119, 14, BcdHighFirstE},
    {"LocNoProp            ", 133, 1, HexBytes},
    {"LocNo                ", 134, 14, BcdHighFirstE},
    {"ChgRateKind          ", 148, 2, HexBytes},
    {"ChgModulatorVal      ", 150, 2, HexBytes},
    {"InAttachFeeVal       ", 152, 3, HexBytes},
    {"TransparentPara      ", 155, 20, HexBytes},
    {"bCusProp             ", 175, 1, HexBytes},
    {"bAccType             ", 176, 1, HexBytes},
    {"bPreTpProp           ", 177, 1, HexBytes},
    {"sdnPreTpNo           ", 178, 14, BcdHighFirstE},
    {"bUniProp             ", 192, 1, HexBytes},
    {"sdnUniNo             ", 193, 14, BcdHighFirstE},
    {"CallType             ", 207, 1, Decimal},
    {"FailFlag             ", 208, 1, Decimal},
    Field{"OpCtxNo              ", 209, 2, Decimal}.in(Order::Little),
    Field{"TpCtxNo              ", 211, 2, Decimal}.in(Order::Little),
    {"CtxSetCat            ", 213, 1, Decimal},
    {"OpCtxSet             ", 214, 1, Decimal},
    {"TpCtxSet             ", 215, 1, Decimal},
    {"sdnOpPhyNo           ", 216, 14, BcdHighFirstE},
    {"sdnTpPhyNo           ", 230, 14, BcdHighFirstE},
    {"sdnLinkPhyNo         ", 244, 14, BcdHighFirstE},
    {"reserved             ", 258, 20, HexBytes},
};

}  // namespace

const Layout& TitleTableTandem() {
    static const Layout layout{"TitleTableTandem", {kTandem}};
    return layout;
}

}  // namespace tallyscope
