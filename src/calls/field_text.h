// The cell texts of the decodings that hold digits, hex and numbers only, written straight
// from a field's bytes into a call's string, as decodeField() writes them into a cell. Inline,
// for the step loop that reads most block records to call them without a call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "formatters/byte_order.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"
#include "records/field.h"

namespace tallyscope::field_text {

// The field's value after shift and mask, as the decode loop reads it.
inline std::uint32_t fieldValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    std::uint32_t raw = 0;
    switch (field.size) {
        case 1:
            raw = p[0];
            break;
        case 2:
            raw = readU16(p, field.order, networkOrder);
            break;
        case 4:
            raw = readU32(p, field.order, networkOrder);
            break;
        default:
            raw = readUnsigned(p, field.size, field.order, networkOrder);
    }
    return (raw >> field.shift) & field.mask;
}

// `out` made `size` characters long, to be written over: its capacity is kept, and nothing
// is filled where the length stays (a record's number after the last one's, hex of a fixed
// length). Texts are measured first and written in place, so no copy follows.
inline char* sized(std::string& out, std::size_t size) {
    if (out.size() != size) {
        out.resize(size);
    }
    return out.data();
}

// The digits of `value` ending at `end`, as writeDecimal32 writes them; `end` moves back.
inline void writeDigitsBack(std::uint32_t value, char*& end) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, digits2(value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, digits2(value), 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
}

inline void writeValue(std::uint32_t value, std::string& out) {
    char* end = sized(out, decimalDigits(value)) + out.size();
    writeDigitsBack(value, end);
}

inline void writeValue(std::int32_t value, std::string& out) {
    if (value >= 0) {
        writeValue(static_cast<std::uint32_t>(value), out);
        return;
    }
    const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(value);
    char* begin = sized(out, decimalDigits(magnitude) + 1);
    char* end = begin + out.size();
    writeDigitsBack(magnitude, end);
    *begin = '-';
}

template <Packing P>
inline void writePacked(const Field& field, const std::uint8_t* p, bool, std::string& out) {
    const auto& table = kPackingTable<P>;
    std::size_t length = 0;
    std::size_t bytes = 0;
    while (bytes < field.size) {
        const ByteDigits& digits = table[p[bytes++]];
        length += digits.count;
        if (digits.ends) {
            break;
        }
    }
    char* q = sized(out, length);
    char* const end = q + length;
    for (std::size_t i = 0; i < bytes; ++i) {
        const ByteDigits& digits = table[p[i]];
        if (end - q >= 2) {
            std::memcpy(q, digits.text, 2);  // the second is written over when not kept
        } else if (digits.count > 0) {
            *q = digits.text[0];
        }
        q += digits.count;
    }
}

inline void writeHex(const Field& field, const std::uint8_t* p, bool, std::string& out) {
    writeHexBytes(p, field.size, sized(out, 2u * field.size));
}

inline void writeDecimal(const Field& field, const std::uint8_t* p, bool networkOrder,
                         std::string& out) {
    writeValue(fieldValue(field, p, networkOrder), out);
}

inline void writeSigned(const Field& field, const std::uint8_t* p, bool networkOrder,
                        std::string& out) {
    writeValue(static_cast<std::int32_t>(fieldValue(field, p, networkOrder)), out);
}

inline void writeDecimal32(const Field& field, const std::uint8_t* p, bool networkOrder,
                           std::string& out) {
    const std::uint32_t value = fieldValue(field, p, networkOrder);
    if (isBigEndian(field.order, networkOrder)) {
        writeValue(static_cast<std::int32_t>(value), out);
    } else {
        writeValue(value, out);
    }
}

// The text of a field of those decodings; false for another decoding.
inline bool write(const Field& field, const std::uint8_t* p, bool networkOrder, std::string& out) {
    switch (field.decoding) {
        case Decoding::HexBytes:
            writeHex(field, p, networkOrder, out);
            return true;
        case Decoding::BcdHighFirstE:
            writePacked<Packing::HighFirstE>(field, p, networkOrder, out);
            return true;
        case Decoding::BcdHighFirst:
            writePacked<Packing::HighFirst>(field, p, networkOrder, out);
            return true;
        case Decoding::BcdLowFirst:
            writePacked<Packing::LowFirst>(field, p, networkOrder, out);
            return true;
        case Decoding::BcdLowFirstF:
            writePacked<Packing::LowFirstF>(field, p, networkOrder, out);
            return true;
        case Decoding::SignedDecimal:
            writeSigned(field, p, networkOrder, out);
            return true;
        case Decoding::Decimal:
            writeDecimal(field, p, networkOrder, out);
            return true;
        case Decoding::Decimal32:
            writeDecimal32(field, p, networkOrder, out);
            return true;
        default:
            return false;
    }
}

}  // namespace tallyscope::field_text
