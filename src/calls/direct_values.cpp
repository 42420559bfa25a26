/*
 * Splits packed bytes into digits, makes numbers and date-times of them, and picks the writer for
 * a field's decoding. readPackedDigits() comes first: packedNumber() and packedTimeParts() take
 * the digits it fills and test none of them, so its result has to be looked at before they are
 * used. writeFieldText() goes another way, from the record's bytes to text through the writer that
 * fieldTextWriter() picks.
 */
#include "calls/direct_values.h"

#include "calls/field_text.h"

#include <cstring>

#include "formatters/byte_order.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"

namespace tallyscope {

// `digits` needs room for two values a byte and is filled whatever the result. Bytes 12 3F leave
// 1, 2, 3, 15 and give Other, so the values are digits throughout only when Digits comes back.
PackedValue readPackedDigits(Bytes bytes, bool zeroIsUnset, std::uint8_t* digits) {
    unsigned any = 0;     // some bit set
    unsigned all = 0xFF;  // every bit set
    unsigned beyond = 0;  // some nibble above 9
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned b = bytes[i];
        any |= b;
        all &= b;
        const unsigned high = b >> 4;
        const unsigned low = b & 0xF;
        beyond |= static_cast<unsigned>(high > 9) | static_cast<unsigned>(low > 9);
        digits[2 * i] = static_cast<std::uint8_t>(high);
        digits[2 * i + 1] = static_cast<std::uint8_t>(low);
    }
    // Filler has to be tested before `beyond`, since the nibbles of 0xFF are above 9 too and would
    // give Other.
    if (bytes.empty() || all == 0xFF || (zeroIsUnset && any == 0)) {
        return PackedValue::Unset;
    }
    return beyond ? PackedValue::Other : PackedValue::Digits;
}

// Up to 19 digits fit the 64 bits; the 16 of an 8-byte field do.
std::uint64_t packedNumber(const std::uint8_t* digits, std::size_t count) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        number = number * 10 + digits[i];
    }
    return number;
}

// Ranges are not checked, so a month of 13 goes into `parts` as it is. Another count returns
// before anything is set.
bool packedTimeParts(const std::uint8_t* digits, std::size_t count, TimeParts& parts) {
    auto two = [&](std::size_t at) { return unsigned{digits[at]} * 10 + digits[at + 1]; };
    std::size_t at = 0;
    if (count == 14) {
        // 20230601123045 gives 20 * 100 + 23 = 2023, and the month starts at digit 4.
        parts.year = std::int64_t{two(0)} * 100 + two(2);
        at = 4;
    } else if (count == 12) {
        parts.year = 2000 + std::int64_t{two(0)};
        at = 2;
    } else {
        return false;
    }
    parts.yearWritten = true;
    parts.month = two(at);
    parts.day = two(at + 2);
    parts.hour = two(at + 4);
    parts.minute = two(at + 6);
    parts.second = two(at + 8);
    return true;
}

// 0x45 gives 45 and 0x4A gives 0xFF, which no pair of digits can reach.
const std::array<std::uint8_t, 256> kPackedByteValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (unsigned b = 0; b < 256; ++b) {
        values[b] = (b >> 4) <= 9 && (b & 0xF) <= 9
                        ? static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0xF))
                        : 0xFF;
    }
    return values;
}();

FieldTextWriter fieldTextWriter(const Field& field) {
    switch (field.decoding) {
        case Decoding::Decimal:
            return field_text::writeDecimal;
        case Decoding::SignedDecimal:
            return field_text::writeSigned;
        case Decoding::Decimal32:
            return field_text::writeDecimal32;
        case Decoding::HexBytes:
            return field_text::writeHex;
        case Decoding::BcdHighFirst:
            return field_text::writePacked<Packing::HighFirst>;
        case Decoding::BcdLowFirst:
            return field_text::writePacked<Packing::LowFirst>;
        case Decoding::BcdLowFirstF:
            return field_text::writePacked<Packing::LowFirstF>;
        case Decoding::BcdHighFirstE:
            return field_text::writePacked<Packing::HighFirstE>;
        default:
            return nullptr;
    }
}

// The record's length is not tested here, so the field must lie inside the record, as one from
// shownField() does.
bool writeFieldText(const Field& field, Bytes record, bool networkOrder, std::string& out) {
    const FieldTextWriter write = fieldTextWriter(field);
    if (!write) {
        return false;
    }
    write(field, record.data() + field.offset, networkOrder, out);
    return true;
}

}  // namespace tallyscope
