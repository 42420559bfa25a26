// Call values read straight from a field's bytes, where the field's text would only be made to
// be parsed back: packed digits as a number or a date-time, and the cell texts of the number,
// code and counter decodings written into the call's own strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "calls/call_values.h"
#include "records/field.h"
#include "records/layout.h"

namespace tallyscope {

// The field of `column` in `record` as decodeField() sees it: nullptr when the layout has no
// such column, the record's kind does not show it or the record is too short for it (its cell
// is empty then).
inline const Field* shownField(const Layout& layout, std::uint32_t column, Bytes record) {
    const auto fields = layout.fields();
    if (column >= fields.size() || record.empty()) {
        return nullptr;
    }
    const Field& field = fields[column];
    const bool text = field.decoding == Decoding::ZeroText || field.decoding == Decoding::FieldText;
    const std::size_t needed = text ? field.offset : std::size_t{field.offset} + field.size;
    if (!(field.kinds & kind(record[0] & 0xF0)) || needed > record.size()) {
        return nullptr;
    }
    return &field;
}

// What the bytes of a field read as packed decimal digits, two a byte, hold.
enum class PackedValue : std::uint8_t {
    Unset,   // all filler (0xFF), or all zero where zero is no value
    Digits,  // every nibble a digit
    Other    // a nibble that is no digit: its text tells what is wrong
};

// Reads `bytes` (at most 8) as packed digits into `digits`, one value 0 to 9 a nibble, two a
// byte.
PackedValue readPackedDigits(Bytes bytes, bool zeroIsUnset, std::uint8_t* digits);

// The number the digits give, most significant first.
std::uint64_t packedNumber(const std::uint8_t* digits, std::size_t count);

// The date-time of 12 digits YYMMDDhhmmss (the year after 2000) or 14 digits YYYYMMDDhhmmss
// into `parts`, as readTimePart() reads their text; false for another count.
bool packedTimeParts(const std::uint8_t* digits, std::size_t count, TimeParts& parts);

// Writes the text of a field of one decoding from the field's bytes `p`, replacing what `out`
// held.
using FieldTextWriter = void (*)(const Field& field, const std::uint8_t* p, bool networkOrder,
                                 std::string& out);
// The writer of the field's decoding where it holds digits, hex and numbers only (packed
// digits, hex bytes, decimals); nullptr for other decodings.
FieldTextWriter fieldTextWriter(const Field& field);

// The value 0 to 99 of a byte of two packed digits, or 0xFF when a nibble is no digit.
extern const std::array<std::uint8_t, 256> kPackedByteValues;

// Writes the text decodeField() gives a shown field of the decodings that hold digits, hex and
// numbers only (packed digits, hex bytes, decimals) into `out`, replacing what it held; false,
// leaving `out` alone, for other decodings.
bool writeFieldText(const Field& field, Bytes record, bool networkOrder, std::string& out);

}  // namespace tallyscope
