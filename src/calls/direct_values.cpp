#include "calls/direct_values.h"

#include <cstring>

#include "formatters/byte_order.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

// The field's value after shift and mask, as the decode loop reads it.
std::uint32_t fieldValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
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

// Writes at most `room` characters through `write(char*) -> char*` as the whole of `out`. A
// text as long as the one it replaces (a record's number after the last one's, hex of a fixed
// length) is written over it; other short texts go through a local buffer, so `out` keeps
// its capacity and is not filled first.
template <typename Write>
void writeInto(std::string& out, std::size_t room, Write write) {
    if (out.size() == room) {
        char* const begin = out.data();
        const auto size = static_cast<std::size_t>(write(begin) - begin);
        if (size != room) {
            out.resize(size);
        }
        return;
    }
    char buffer[64];
    if (room <= sizeof buffer) {
        const auto size = static_cast<std::size_t>(write(buffer) - buffer);
        if (size == out.size()) {
            copyShort(out.data(), buffer, size);
        } else {
            out.assign(buffer, size);
        }
        return;
    }
    out.resize(room);
    char* const begin = out.data();
    out.resize(static_cast<std::size_t>(write(begin) - begin));
}

}  // namespace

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
    if (bytes.empty() || all == 0xFF || (zeroIsUnset && any == 0)) {
        return PackedValue::Unset;
    }
    return beyond ? PackedValue::Other : PackedValue::Digits;
}

std::uint64_t packedNumber(const std::uint8_t* digits, std::size_t count) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        number = number * 10 + digits[i];
    }
    return number;
}

bool packedTimeParts(const std::uint8_t* digits, std::size_t count, TimeParts& parts) {
    auto two = [&](std::size_t at) { return unsigned{digits[at]} * 10 + digits[at + 1]; };
    std::size_t at = 0;
    if (count == 14) {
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

namespace {

template <Packing P>
void writePackedText(const Field& field, const std::uint8_t* p, bool, std::string& out) {
    writeInto(out, 2u * field.size, [&](char* q) { return writePacked<P>(p, field.size, q); });
}

void writeHexText(const Field& field, const std::uint8_t* p, bool, std::string& out) {
    writeInto(out, 2u * field.size, [&](char* q) { return writeHexBytes(p, field.size, q); });
}

void writeDecimalText(const Field& field, const std::uint8_t* p, bool networkOrder,
                      std::string& out) {
    writeInto(out, 21,
              [&](char* q) { return writeDecimal32(fieldValue(field, p, networkOrder), q); });
}

void writeSignedText(const Field& field, const std::uint8_t* p, bool networkOrder,
                     std::string& out) {
    writeInto(out, 21, [&](char* q) {
        return writeDecimal32(static_cast<std::int32_t>(fieldValue(field, p, networkOrder)), q);
    });
}

void writeDecimal32Text(const Field& field, const std::uint8_t* p, bool networkOrder,
                        std::string& out) {
    writeInto(out, 21, [&](char* q) {
        const std::uint32_t value = fieldValue(field, p, networkOrder);
        return isBigEndian(field.order, networkOrder)
                   ? writeDecimal32(static_cast<std::int32_t>(value), q)
                   : writeDecimal32(value, q);
    });
}

}  // namespace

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
            return writeDecimalText;
        case Decoding::SignedDecimal:
            return writeSignedText;
        case Decoding::Decimal32:
            return writeDecimal32Text;
        case Decoding::HexBytes:
            return writeHexText;
        case Decoding::BcdHighFirst:
            return writePackedText<Packing::HighFirst>;
        case Decoding::BcdLowFirst:
            return writePackedText<Packing::LowFirst>;
        case Decoding::BcdLowFirstF:
            return writePackedText<Packing::LowFirstF>;
        case Decoding::BcdHighFirstE:
            return writePackedText<Packing::HighFirstE>;
        default:
            return nullptr;
    }
}

bool writeFieldText(const Field& field, Bytes record, bool networkOrder, std::string& out) {
    const FieldTextWriter write = fieldTextWriter(field);
    if (!write) {
        return false;
    }
    write(field, record.data() + field.offset, networkOrder, out);
    return true;
}

}  // namespace tallyscope
