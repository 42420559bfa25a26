/*
 * Describes the 128-byte HK record as one flat run of columns, most of them with a stock decoding
 * and the rest with the four functions here. Those handle what a plain column cannot: a time that
 * needs the day word before it, a number split into halves, an id that shares a byte with its
 * neighbour. Some columns therefore read the same bytes.
 */
#include "records/softswitch/layout_hk.h"

#include "formatters/hk_dates.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

using enum Decoding;

// A date-time is a 2-byte day word and 3 seconds bytes; the date column covers the day word,
// the time column the seconds bytes, and both read the day word.
void hkDate(Bytes record, const Field& field, const DecodeContext& context, std::string& out) {
    // The word holds no year, so today's date goes to the formatter with it.
    FormatYearDay(readU16Le(record.data() + field.offset), context.today, out);
}

void hkTime(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    // The day word must sit just before the seconds bytes: the time at offset 4 reads its day from
    // 2, the one at 105 from 103.
    FormatDaySeconds(readU16Le(record.data() + field.offset - 2),
                     record.subspan(field.offset, field.size), out);
}

// Two 16-bit halves, low half first, each worth four decimal digits.
void sequenceNumber(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    const std::uint8_t* p = record.data() + field.offset;
    // Halves of 5 (high) and 7 (low) give 50007, so the low half's leading zeros are kept. The
    // largest result, 65535 * 10000 + 65535, still fits in 32 bits.
    appendDecimal(out, std::uint32_t{readU16Le(p + 2)} * 10000 + readU16Le(p));
}

// The customer id's high byte shares its upper nibble with tTTON.
void customerId(Bytes record, const Field& field, const DecodeContext&, std::string& out) {
    // The high byte is written first: bytes 34 A2 give 02 and then 34, and the A is left to tTTON.
    appendHexByte(out, record[field.offset + 1] & 0x0F);
    appendHexByte(out, record[field.offset]);
}

constexpr Order LE = Order::Little;

// Five columns share byte 57, each given as a shift and then a mask: 0xD5 yields 1, 2, 2, 0 and 3.
// With a shift of 0 the mask leaves its bits in place, so tTNSSEND comes out as 0 or 0x80, not 0
// or 1.
constexpr Field kHk[] = {
    {"RECCD", 0, 2, Hex0x},
    Field{"ORIGDATE", 2, 2}.with(hkDate),
    Field{"tORIGTIME", 4, 3}.with(hkTime),
    Field{"tDISCDATE", 7, 2}.with(hkDate),
    Field{"tDISCTIME", 9, 3}.with(hkTime),
    Field{"dwCALLDUR", 12, 4, Decimal}.in(LE),
    Field{"wORIGCLLI", 16, 2, Hex0x}.in(LE),
    Field{"wORIGMEM", 18, 2, Hex0x}.in(LE),
    Field{"wTERMCLLI", 20, 2, Hex0x}.in(LE),
    Field{"wTERMMEM", 22, 2, Hex0x}.in(LE),
    {"tCLGNUM", 24, 12, BcdLowFirst},
    {"tTNSVALUE", 36, 3, HexBytes},
    {"tCUSTCOST", 39, 4, HexBytes},
    {"bBILLTYPE", 43, 1, Hex},
    {"tDIALNUM", 44, 12, BcdLowFirst},
    Field{"tSRVCODE", 56, 1, Hex}.bits(0, 0x7F).width(2),
    Field{"tTNSSEND", 56, 1, Hex}.bits(0, 0x80).width(2),
    Field{"tANSWER", 57, 1, Hex}.bits(0, 1).width(2),
    Field{"Cfi", 57, 1, Hex}.bits(1, 3).width(2),
    Field{"DIR", 57, 1, Hex}.bits(3, 3).width(2),
    Field{"Cfx", 57, 1, Hex}.bits(5, 1).width(2),
    Field{"Rel_dir", 57, 1, Hex}.bits(6, 3).width(2),
    {"SPARE_1", 58, 1, Hex},
    {"bTRMTCD", 59, 1, Hex},
    Field{"OrigTrk", 60, 2, Hex}.in(LE),
    Field{"wCLASSMK", 62, 2, Hex}.in(LE),
    Field{"TermTrk", 64, 2, Hex}.in(LE),
    Field{"wSEQNUM", 66, 4}.with(sequenceNumber),
    Field{"tNODEID", 70, 2, Hex}.in(LE),
    {"tDESTNUM", 72, 12, BcdLowFirst},
    {"SPARE_2", 84, 3, HexBytes},
    {"tBILLNUM", 87, 15, BcdLowFirst},
    {"bT_EXT_NUM", 102, 1, Hex},
    Field{"tCCD", 103, 2}.with(hkDate),
    Field{"tCCT", 105, 3}.with(hkTime),
    Field{"wCustID", 108, 2}.with(customerId),
    Field{"tTTON", 109, 1, Hex}.bits(0, 0xF0).width(2),
    {"tACCT_EXT", 110, 5, HexBytes},
    {"bCPC", 115, 1, Hex},
    {"tOUTP_NUM", 116, 12, BcdLowFirst},
};

}  // namespace

const Layout& TitleTableHK() {
    static const Layout layout{"TitleTableHK", {kHk}};
    return layout;
}

}  // namespace tallyscope
