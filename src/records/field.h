// A record layout is a table of fields; this is one row of such a table.
#pragma once

#include <cstdint>
#include <string_view>

#include "formatters/byte_order.h"
#include "records/decode_context.h"

namespace tallyscope {

// How a field's bytes become its cell text.
enum class Decoding : std::uint8_t {
    Decimal,        // unsigned value of 1 to 4 bytes, after shift and mask
    SignedDecimal,  // 32-bit two's complement
    Decimal32,      // "32-bit decimal": signed while read big-endian, unsigned while little-endian
    Hex0x,          // "0x" and the value in `digits` hex digits (default: two per byte)
    Hex,            // the value in `digits` hex digits, no prefix
    HexBytes,       // FormatHexBytes over the field
    HexBytes0x,     // FormatHexBytes0x over the field
    HexBytes0xTrimmed,  // FormatHexBytes0x, then TrimTrailingZeroPairs
    LowNibbles,
    BcdHighFirst,
    BcdLowFirst,
    BcdLowFirstF,
    BcdHighFirstE,
    NibbleWord,
    Time2000Ms,
    Time1994,  // unsigned 32-bit seconds in the field's order
    Triple,
    IPv4,
    Int64,
    CallType,
    ChargeFlags,
    Bits8,
    Digit,      // DigitChar of the value after shift and mask
    ZeroText,   // bytes up to the first zero byte; may run on past the field to the record's end
    FieldText,  // fixed-width text cut at a zero byte, codes 0 to 32 trimmed at both ends
    Empty,      // a column the layout never fills
    // The decodings of one record format each.
    HkDate,            // HK day word as "yyyy-mm-dd", placed against today
    HkTime,            // HK seconds bytes as "hh:mm:ss"; reads the day word in the 2 bytes before
    HkSequence,        // two 16-bit halves, low half first, each worth four decimal digits
    HkCustomerId,      // low nibble of the second byte, then the first byte, in hex
    TandemDateTime,    // 7 bytes of digits, then the high nibble of the eighth in decimal
    TandemServiceCat,  // low nibble of the first byte in decimal, then the second byte's digits
    TandemOpType,      // the first byte's digits, then the second byte's high nibble as a digit
    AmaStartTime,      // month, day, hour, minute, second bytes as "M-D h:m:s"
    AmaDuration,       // minutes word in the field's order and a seconds byte
    ThreeDecimals,     // three bytes in decimal joined by ":"
};

// Record kinds (high nibble of the first byte) for which a field is written, one bit per kind.
using KindSet = std::uint16_t;
inline constexpr KindSet kAllKinds = 0xFFFF;
constexpr KindSet kind(unsigned highNibble) {
    return static_cast<KindSet>(1u << (highNibble >> 4));
}

struct Field {
    std::string_view title;
    std::uint16_t offset = 0;
    std::uint16_t size = 0;
    Decoding decoding = Decoding::Empty;
    Order order = Order::Switch;
    std::uint8_t shift = 0;
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint8_t digits = 0;  // Hex0x and Hex: 0 means two per byte
    KindSet kinds = kAllKinds;

    // Modifiers for table rows that need more than title, offset, size and decoding.
    constexpr Field in(Order o) const {
        Field f = *this;
        f.order = o;
        return f;
    }
    constexpr Field bits(std::uint8_t s, std::uint32_t m) const {
        Field f = *this;
        f.shift = s;
        f.mask = m;
        return f;
    }
    constexpr Field width(std::uint8_t d) const {
        Field f = *this;
        f.digits = d;
        return f;
    }
    constexpr Field onlyKinds(KindSet k) const {
        Field f = *this;
        f.kinds = k;
        return f;
    }
};

}  // namespace tallyscope
