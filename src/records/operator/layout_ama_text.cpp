/*
 * Describes two fixed-width text lines as tables of character fields, each with a title, a first
 * character and a width. Both layouts join the same seven-field head with a run of their own, and
 * that run has to start at character 20, where the head ends. The fields of each line lie back to
 * back, so every offset is the previous offset plus the previous width. Each layout is built on
 * the first call of its function and then shared by all callers.
 */
#include "records/operator/layout_ama_text.h"

namespace tallyscope {
namespace {

using enum Decoding;

// Every field is its characters up to a zero byte, less control characters and blanks at both
// ends; the line end after the last field is not shown.

// The first seven fields of both lines.
constexpr Field kTextHead[] = {
    {"TOLL-SRCE-CD", 0, 2, FieldText},   {"TOLL-VOL-SER-NUM", 2, 6, FieldText},
    {"FILE-SER-NUM", 8, 4, FieldText},   {"TT-MACH-ID", 12, 2, FieldText},
    {"FILE-FRMT-IND", 14, 1, FieldText}, {"REC-DESCR-WORD", 15, 4, FieldText},
    {"REC-TYP", 19, 1, FieldText},
};

// Covers characters 20 to 283 without a gap; what the line does not use is named as a filler
// field, as with ISUP-FILLER at 162, whose 31 characters lead to NN-INFO-ID at 193. A changed
// width therefore shifts every later offset. The run ends with STD-CALL-DURATN-SEC, 2 characters
// from 282, which gives the line its 284.
constexpr Field kAmaText[] = {
    {"BASIC-PART-REC-LGTH", 20, 3, FieldText},
    {"DATA-REC-TYP", 23, 1, FieldText},
    {"COMM-CHNL-TYP", 24, 1, FieldText},
    {"CAMA-CALLG-SUB-NUM", 25, 16, FieldText},
    {"INTL-TEL-NUM", 41, 20, FieldText},
    {"MTH-STRT", 61, 3, FieldText},
    {"DAY-STRT", 64, 3, FieldText},
    {"HOUR-STRT", 67, 3, FieldText},
    {"MINUTE-STRT", 70, 3, FieldText},
    {"SEC-STRT", 73, 3, FieldText},
    {"MINUTE-DURATN", 76, 5, FieldText},
    {"SEC-DURATN", 81, 3, FieldText},
    {"CHRG-DATA-TYP", 84, 1, FieldText},
    {"OG-TERMN-NUM-TG", 85, 5, FieldText},
    {"OG-TERMN-NUM-SQ", 90, 5, FieldText},
    {"IC-TERMN-NUM-TG", 95, 5, FieldText},
    {"IC-TERMN-NUM-SQ", 100, 5, FieldText},
    {"RSTRT-IND", 105, 1, FieldText},
    {"TIMER-SET-IND", 106, 1, FieldText},
    {"FRCE-REL-IND", 107, 1, FieldText},
    {"HELD-CALL-IND", 108, 1, FieldText},
    {"TEST-CALL-IND", 109, 1, FieldText},
    {"CALL-INDS-FILL", 110, 3, FieldText},
    {"ISUP-INFO-ID", 113, 1, FieldText},
    {"ISUP-EXTN-REC-LGTH", 114, 2, FieldText},
    {"ISUP-CALL-PARTY-CAT", 116, 3, FieldText},
    {"CALLG-SUBS-ADDR", 119, 5, FieldText},
    {"CALLG-SUBS-PLAN", 124, 5, FieldText},
    {"CALLED-SUBS-ADDR", 129, 5, FieldText},
    {"CALLED-SUBS-PLAN", 134, 5, FieldText},
    {"ISUP-USAGE-TYP", 139, 1, FieldText},
    {"ISUP-ANSW-TIME-HOUR", 140, 2, FieldText},
    {"ISUP-ANSW-TIME-MINUTE", 142, 2, FieldText},
    {"ISUP-ANSW-TIME-SECOND", 144, 2, FieldText},
    {"ISUP-RELS-TIME-HOUR", 146, 2, FieldText},
    {"ISUP-RELS-TIME-MINUTE", 148, 2, FieldText},
    {"ISUP-RELS-TIME-SECOND", 150, 2, FieldText},
    {"ISUP-AUTO-BILL-PREF", 152, 8, FieldText},
    {"PREF-IND", 160, 1, FieldText},
    {"TRANS-MEDIUM-RQMNT", 161, 1, FieldText},
    {"ISUP-FILLER", 162, 31, FieldText},
    {"NN-INFO-ID", 193, 3, FieldText},
    {"NN-EXTN-LGTH", 196, 3, FieldText},
    {"NN-NUM-DIGITS", 199, 16, FieldText},
    {"NN-FILLER", 215, 8, FieldText},
    {"ONP-INFO-ID", 223, 3, FieldText},
    {"ONP-EXTN-LGTH", 226, 3, FieldText},
    {"ONP-NUM-ID", 229, 1, FieldText},
    {"ONP-NUM-DIGITS", 230, 24, FieldText},
    {"ONP-FILLER", 254, 9, FieldText},
    {"STD-TOLL-USG-DATE", 263, 8, FieldText},
    {"STD-TOLL-START-TIME", 271, 6, FieldText},
    {"STD-CALL-DURATN-MIN", 277, 5, FieldText},
    {"STD-CALL-DURATN-SEC", 282, 2, FieldText},
};

// Covers characters 20 to 256 without a gap. The fields from the calling number to the duration
// have the same widths as in kAmaText but sit two characters earlier, as DATA-REC-TYP and
// COMM-CHNL-TYP are absent: 25 becomes 23 and 81 becomes 79. After that the two lines part, and a
// title found in both, such as TIMER-SET-IND at 106 there and 93 here, can't be looked up with the
// other line's offset. The last four fields again match in width, 27 characters earlier.
constexpr Field kCamaText[] = {
    {"STD-PART-REC-LGTH-G", 20, 3, FieldText},
    {"CAMA-CALLG-SUB-NUM", 23, 16, FieldText},
    {"INTL-TEL-NUM-G", 39, 20, FieldText},
    {"MTH-STRT-G", 59, 3, FieldText},
    {"DAY-STRT-G", 62, 3, FieldText},
    {"HOUR-STRT-G", 65, 3, FieldText},
    {"MINUTE-STRT-G", 68, 3, FieldText},
    {"SEC-STRT-G", 71, 3, FieldText},
    {"MINUTE-DURATN-G", 74, 5, FieldText},
    {"SEC-DURATN-G", 79, 3, FieldText},
    {"TRNK-NUM-TG-G", 82, 5, FieldText},
    {"TRNK-NUM-SQ-G", 87, 5, FieldText},
    {"FAIL-OCC-IND", 92, 1, FieldText},
    {"TIMER-SET-IND", 93, 1, FieldText},
    {"COMPL-CALL-IND", 94, 1, FieldText},
    {"FRCE-REL-IND", 95, 1, FieldText},
    {"HELD-CALL-IND", 96, 1, FieldText},
    {"TEST-CALL-IND", 97, 1, FieldText},
    {"ORIG-TOLL-SRCE-CD", 98, 2, FieldText},
    {"CALL-TYP-PREF-CD-G", 100, 3, FieldText},
    {"CALL-TYP-SUB-CAT-G", 103, 3, FieldText},
    {"CALL-PARTY-CAT-I", 106, 4, FieldText},
    {"INCM-RTE-NUM-J", 110, 5, FieldText},
    {"ADDI-RTE-INFO-J", 115, 5, FieldText},
    {"VPN-INFO-ID-J", 120, 3, FieldText},
    {"VPN-LGTH-IND-J", 123, 3, FieldText},
    {"VPN-CALL-TYP-J", 126, 3, FieldText},
    {"VPN-CUST-ID-J", 129, 14, FieldText},
    {"VPN-NUM-J", 143, 12, FieldText},
    {"VPN-USER-ID-J", 155, 12, FieldText},
    {"VPN-TRANS-NUM-J", 167, 24, FieldText},
    {"VPN-ACS-REQ-IND-J", 191, 3, FieldText},
    {"PN-INFO-ID-J", 194, 3, FieldText},
    {"PN-LGTH-IND-J", 197, 3, FieldText},
    {"PN-NETWORK-NUM-J", 200, 16, FieldText},
    {"ISDN-INFO-ID-J", 216, 3, FieldText},
    {"ISDN-LGTH-IND-J", 219, 3, FieldText},
    {"ISDN-CALL-DIR-IND-J", 222, 3, FieldText},
    {"ISDN-BEAR-SER-J", 225, 3, FieldText},
    {"ISDN-NUM-MSG-UUI-J", 228, 3, FieldText},
    {"ISDN-TOT-BYTE-UUI-J", 231, 5, FieldText},
    {"STD-TOLL-USG-DATE", 236, 8, FieldText},
    {"STD-TOLL-START-TIME", 244, 6, FieldText},
    {"STD-CALL-DURATN-MPICIN", 250, 5, FieldText},
    {"STD-CALL-DURATN-SPICEC", 255, 2, FieldText},
};

}  // namespace

// Joins 7 head fields with 54 of the line's own to make 61. The layout is a function-local static,
// so its construction happens once even if several threads make the first call together, and the
// returned reference stays valid until the program's statics are destroyed.
const Layout& TitleTableAMAText() {
    static const Layout layout{"TitleTableAMAText", {kTextHead, kAmaText}};
    return layout;
}

// Joins the same head with 45 further fields to make 52. A change to kTextHead reaches both
// layouts, so a longer head would need new offsets in kAmaText as well as in kCamaText.
const Layout& TitleTableCAMAText() {
    static const Layout layout{"TitleTableCAMAText", {kTextHead, kCamaText}};
    return layout;
}

}  // namespace tallyscope
