/*
 * Turns the bytes of one field into cell text, with one function per decoding or family of
 * decodings, and picks that function for a field. The number decodings share a path: rawValue
 * reads the bytes in the field's order, fieldValue shifts and masks, and the decoder appends the
 * result. The others hand the bytes to a formatter or scan the record. They append to text that
 * may already hold earlier cells, and rely on the limits that fieldProblem checks. Many of these
 * decodings are also written by writeCell in compiled_decode.h, so a change to the text here needs
 * the same change there.
 */
#include "records/field_decoders.h"

#include <algorithm>

#include "formatters/ama_times.h"
#include "formatters/formatters.h"
#include "formatters/hk_dates.h"
#include "formatters/text_append.h"
#include "records/decodings.h"

namespace tallyscope {
namespace {

// Each decoding is one small function, chosen once per field when the layout is built, so a
// field costs one indirect call and no switch. `p` points at the field's bytes, which the
// caller has checked lie inside the record; the text decodings look at the record themselves.

inline std::uint32_t rawValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    // The common sizes get direct reads; a 3-byte field takes the general loop in the default
    // case.
    switch (field.size) {
        case 1:
            return p[0];
        case 2:
            return readU16(p, field.order, networkOrder);
        case 4:
            return readU32(p, field.order, networkOrder);
        default:
            return readUnsigned(p, field.size, field.order, networkOrder);
    }
}

inline std::uint32_t fieldValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    // The shift comes first, so the mask applies to the moved bits: raw 0xA5 with shift 4 and mask
    // 0x7 becomes 0xA, then 2. The shift must be below 32.
    return (rawValue(field, p, networkOrder) >> field.shift) & field.mask;
}

inline Bytes fieldBytes(const Field& field, const std::uint8_t* p) {
    return Bytes(p, field.size);
}

int hexDigitsOf(const Field& field) {
    return field.digits ? field.digits : field.size * 2;
}

void decodeDecimal(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                   CellText& out) {
    const std::uint32_t value = fieldValue(f, p, c.networkOrder);
    // Tested on the value after shift and mask, not on the field size, so a 4-byte field holding 7
    // takes the short path too, while 1000 takes the general one.
    if (value < 1000) {
        appendSmallDecimal(out, value);
    } else {
        appendDecimal(out, value);
    }
}

void decodeSignedDecimal(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                         CellText& out) {
    // Nothing extends the sign of a narrower field: four 0xFF bytes show as -1, but a 2-byte
    // 0xFFFF shows as 65535.
    appendDecimal(out, static_cast<std::int32_t>(fieldValue(f, p, c.networkOrder)));
}

void decodeDecimal32(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                     CellText& out) {
    const std::uint32_t value = fieldValue(f, p, c.networkOrder);
    // The byte order decides the sign as well: four 0xFF bytes show as -1 when read big-endian and
    // as 4294967295 when read little-endian. For a field in switch order, the run's networkOrder
    // setting therefore changes both.
    if (isBigEndian(f.order, c.networkOrder)) {
        appendDecimal(out, static_cast<std::int32_t>(value));
    } else {
        appendDecimal(out, value);
    }
}

void decodeHex0x(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    out.append("0x", 2);
    appendHexDigits(out, fieldValue(f, p, c.networkOrder), hexDigitsOf(f));
}

void decodeHex(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
               CellText& out) {
    appendHexDigits(out, fieldValue(f, p, c.networkOrder), hexDigitsOf(f));
}

// The formatter is a template argument, so each instantiation is a separate function with the
// common decoder signature and needs no second function pointer at run time. The size is passed
// twice, as the span's length and as the count.
template <void (*Format)(Bytes, std::size_t, CellText&)>
void decodeCounted(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                   CellText& out) {
    Format(fieldBytes(f, p), f.size, out);
}

void decodeHexTrimmed(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                      CellText& out) {
    // Marks where this cell starts, because `out` may already hold the row's earlier cells and the
    // trimming must stay within this one. Bytes 12 00 00 become "0x120000", then "0x12".
    const std::size_t from = out.size();
    FormatHexBytes0x(fieldBytes(f, p), f.size, out);
    TrimTrailingZeroPairs(out, from);
}

void decodeNibbleWord(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                      CellText& out) {
    FormatNibbleWord(fieldBytes(f, p), isBigEndian(f.order, c.networkOrder), out);
}

void decodeTime2000Ms(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                      CellText& out) {
    FormatTime2000Ms(fieldBytes(f, p), isBigEndian(f.order, c.networkOrder), out);
}

void decodeTime1994(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                    CellText& out) {
    // Takes the raw value, so shift and mask have no effect here; fieldProblem refuses a layout
    // that sets them for this decoding.
    FormatTime1994(rawValue(f, p, c.networkOrder), out);
}

template <void (*Format)(Bytes, CellText&)>
void decodeWhole(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                 CellText& out) {
    Format(fieldBytes(f, p), out);
}

template <void (*Format)(std::uint8_t, CellText&)>
void decodeByte(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    Format(p[0], out);
}

void decodeDigit(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    out.append(DigitChar(fieldValue(f, p, c.networkOrder)));
}

// Runs on past the field's own bytes to the first zero byte, never past the record.
void decodeZeroText(const Field& f, const std::uint8_t*, Bytes record, const DecodeContext&,
                    CellText& out) {
    // The field's size is not consulted. With no zero byte ahead, find returns the record's end
    // and the rest of the record becomes the cell.
    const auto* begin = record.data() + f.offset;
    const auto* end = std::find(begin, record.data() + record.size(), std::uint8_t{0});
    out.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

// Cut at a zero byte, then codes 0 to 32 trimmed at both ends; the field may be cut short by
// the record's end (a last text line without its line end).
void decodeFieldText(const Field& f, const std::uint8_t*, Bytes record, const DecodeContext&,
                     CellText& out) {
    // The offset must not lie past the record's end, or the subtraction would wrap and the subspan
    // be undefined. With a 10-byte record, offset 6 and size 8, the 4 bytes that exist are used.
    const Bytes field =
        record.subspan(f.offset, std::min<std::size_t>(f.size, record.size() - f.offset));
    std::size_t begin = 0;
    std::size_t end = 0;
    // The cut has to come before the trimming. For "  AB ", a zero byte and "X", it leaves "  AB
    // ", which trims to "AB"; trimming first would stop at the X and keep the blank after B.
    while (end < field.size() && field[end] != 0) {
        ++end;
    }
    // The bytes are unsigned, so codes from 128 up are kept. In an all-blank field begin meets end
    // here, the next loop does not run and the cell stays empty.
    while (begin < end && field[begin] <= 32) {
        ++begin;
    }
    while (end > begin && field[end - 1] <= 32) {
        --end;
    }
    out.append(reinterpret_cast<const char*>(field.data()) + begin, end - begin);
}

void decodeEmpty(const Field&, const std::uint8_t*, Bytes, const DecodeContext&, CellText&) {}

// The word is read little-endian whatever the field's order says. The context supplies today's
// date, so the same bytes can give another date in a run with a different one.
void hkDate(const Field&, const std::uint8_t* p, Bytes, const DecodeContext& c, CellText& out) {
    FormatYearDay(readU16Le(p), c.today, out);
}

// The day word lies in the two bytes before the seconds bytes.
void hkTime(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    // Reads before the field's own start, so the offset must be at least 2; fieldProblem enforces
    // this.
    FormatDaySeconds(readU16Le(p - 2), Bytes(p, f.size), out);
}

void hkSequence(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    // A high half of 1234 and a low half of 5678 give 12345678. The largest result, 65535 * 10000
    // + 65535 = 655415535, fits in 32 bits. The halves are added, not joined as text, so 1 and 5
    // give 10005, and a low half above 9999 carries into the upper digits.
    appendDecimal(out, std::uint32_t{readU16Le(p + 2)} * 10000 + readU16Le(p));
}

// The customer id's high byte shares its upper nibble with the next column.
void hkCustomerId(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    // The bytes 0x34 0x12 show as "0234": the 1 is masked off, and the byte it came from is still
    // written as two digits.
    appendHexByte(out, p[1] & 0x0F);
    appendHexByte(out, p[0]);
}

// The eighth byte's low nibble belongs to the next column; its high nibble is shown in decimal,
// so 10 to 15 show as such.
void tandemDateTime(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&,
                    CellText& out) {
    FormatBcdHighFirstE(Bytes(p, 7), 7, out);
    appendDecimal(out, p[7] >> 4);
}

void tandemServiceCat(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&,
                      CellText& out) {
    // The first byte's high nibble is dropped, so 0x23 shows as 3. A low nibble of 10 to 15 takes
    // two characters, which makes the cell one longer.
    appendDecimal(out, p[0] & 0xF);
    FormatBcdHighFirstE(Bytes(p + 1, 1), 1, out);
}

// The second byte's low nibble holds the four flags that follow.
void tandemOpType(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    FormatBcdHighFirstE(Bytes(p, 1), 1, out);
    out.append(DigitChar(p[1] >> 4));
}

void amaStartTime(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                  CellText& out) {
    FormatCallStartTime(Bytes(p, f.size), out);
}

void amaDuration(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    // The byte order applies to the two-byte minutes word alone; the seconds are the single byte
    // after it.
    FormatMinutesSeconds(Bytes(p, 2), p[2], isBigEndian(f.order, c.networkOrder), out);
}

void threeDecimals(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                   CellText& out) {
    FormatThreeDecimals(Bytes(p, f.size), out);
}

}  // namespace

// The mask keeps all of the byte's bits (0x1FE or 0x100 would not).
bool isByteDecimal(const Field& field) {
    // Order is not tested because a single byte has none, and neither is `kinds`, so a field
    // limited to some record kinds passes as well. Mask 0x1FF qualifies, since its low eight bits
    // are all set.
    return field.decoding == Decoding::Decimal && field.size == 1 && field.shift == 0 &&
           (field.mask & 0xFF) == 0xFF;
}

Layout::FieldDecoder decoderFor(const Field& field) {
    using enum Decoding;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a decoding added without a case here.
    switch (field.decoding) {
        case Decimal:
            return decodeDecimal;
        case SignedDecimal:
            return decodeSignedDecimal;
        case Decimal32:
            return decodeDecimal32;
        case Hex0x:
            return decodeHex0x;
        case Hex:
            return decodeHex;
        case HexBytes:
            return decodeCounted<FormatHexBytes>;
        case HexBytes0x:
            return decodeCounted<FormatHexBytes0x>;
        case HexBytes0xTrimmed:
            return decodeHexTrimmed;
        case LowNibbles:
            return decodeCounted<FormatLowNibbles>;
        case BcdHighFirst:
            return decodeCounted<FormatBcdHighFirst>;
        case BcdLowFirst:
            return decodeCounted<FormatBcdLowFirst>;
        case BcdLowFirstF:
            return decodeCounted<FormatBcdLowFirstF>;
        case BcdHighFirstE:
            return decodeCounted<FormatBcdHighFirstE>;
        case NibbleWord:
            return decodeNibbleWord;
        case Time2000Ms:
            return decodeTime2000Ms;
        case Time1994:
            return decodeTime1994;
        case Triple:
            return decodeWhole<FormatTriple>;
        case IPv4:
            return decodeWhole<FormatIPv4>;
        case Int64:
            return decodeWhole<FormatInt64>;
        case CallType:
            return decodeByte<FormatCallType>;
        case ChargeFlags:
            return decodeByte<FormatChargeFlags>;
        case Bits8:
            return decodeByte<FormatBits8>;
        case Digit:
            return decodeDigit;
        case ZeroText:
            return decodeZeroText;
        case FieldText:
            return decodeFieldText;
        case Empty:
            return decodeEmpty;
        case HkDate:
            return hkDate;
        case HkTime:
            return hkTime;
        case HkSequence:
            return hkSequence;
        case HkCustomerId:
            return hkCustomerId;
        case TandemDateTime:
            return tandemDateTime;
        case TandemServiceCat:
            return tandemServiceCat;
        case TandemOpType:
            return tandemOpType;
        case AmaStartTime:
            return amaStartTime;
        case AmaDuration:
            return amaDuration;
        case ThreeDecimals:
            return threeDecimals;
    }
    // Reached by a value outside the enumerators; such a field gets an empty cell, not a null
    // function pointer.
    return decodeEmpty;
}

}  // namespace tallyscope
