/*
 * Holds one table that ties each decoding to its layout-file name and to the field sizes it can
 * read, and answers questions from it. Names are looked up in both directions by a linear scan of
 * that table. fieldProblem checks a field against its table row, then against the record size and
 * the limits of the value decoders, and returns the first problem as text. codeWidth works from
 * the field alone and gives the widest text of the decodings whose length is bounded.
 */
#include "records/decodings.h"

#include <algorithm>
#include <array>

namespace tallyscope {
namespace {

using enum Decoding;

// The largest value a 16-bit size can hold, so a maxSize test against it cannot fail. fieldProblem
// also compares against it to word the message as "or more".
constexpr std::uint16_t kAnySize = 0xFFFF;

// The count must grow with each row added: a count above the number of rows would leave zeroed
// rows, which read as Decimal with an empty name.
constexpr std::array<DecodingName, 36> kDecodingNames = {{
    {Decimal, "decimal", 1, 4},
    {SignedDecimal, "signed", 1, 4},
    {Decimal32, "decimal32", 1, 4},
    {Hex0x, "hex0x", 1, 4},
    {Hex, "hex", 1, 4},
    {Digit, "digit", 1, 4},
    {HexBytes, "hex-bytes", 1, kAnySize},
    {HexBytes0x, "hex-bytes0x", 1, kAnySize},
    {HexBytes0xTrimmed, "hex-bytes0x-trimmed", 1, kAnySize},
    {LowNibbles, "low-nibbles", 1, kAnySize},
    {BcdHighFirst, "bcd-high-first", 1, kAnySize},
    {BcdHighFirstE, "bcd-high-first-e", 1, kAnySize},
    {BcdLowFirst, "bcd-low-first", 1, kAnySize},
    {BcdLowFirstF, "bcd-low-first-f", 1, kAnySize},
    {NibbleWord, "nibble-word", 2, 2},
    {Time2000Ms, "time2000ms", 5, 5},
    {Time1994, "time1994", 4, 4},
    {Triple, "triple", 3, 3},
    {IPv4, "ipv4", 4, 4},
    {Int64, "int64", 8, 8},
    {CallType, "call-type", 1, 1},
    {ChargeFlags, "charge-flags", 1, 1},
    {Bits8, "bits8", 1, 1},
    {FieldText, "text", 1, kAnySize},
    {ZeroText, "zero-text", 1, kAnySize},
    {Empty, "empty", 0, kAnySize},
    {HkDate, "hk-date", 2, 2},
    {HkTime, "hk-time", 3, 3},
    {HkSequence, "hk-sequence", 4, 4},
    {HkCustomerId, "hk-customer-id", 2, 2},
    {TandemDateTime, "tandem-date-time", 8, 8},
    {TandemServiceCat, "tandem-service-cat", 2, 2},
    {TandemOpType, "tandem-op-type", 2, 2},
    {AmaStartTime, "ama-start-time", 5, 5},
    {AmaDuration, "ama-duration", 3, 3},
    {ThreeDecimals, "three-decimals", 3, 3},
}};

// Decodings that go through fieldValue and so apply shift and mask. Time1994 also reads a number,
// but takes it raw, so it does not belong here.
bool readsValue(Decoding decoding) {
    return decoding == Decimal || decoding == SignedDecimal || decoding == Decimal32 ||
           decoding == Hex0x || decoding == Hex || decoding == Digit;
}

}  // namespace

std::span<const DecodingName> DecodingNames() {
    return kDecodingNames;
}

// The match is exact, including case. The pointer refers to the static table, so it stays valid
// and the caller does not own it.
const DecodingName* findDecoding(std::string_view name) {
    const auto* found = std::find_if(kDecodingNames.begin(), kDecodingNames.end(),
                                     [name](const DecodingName& d) { return d.name == name; });
    return found == kDecodingNames.end() ? nullptr : found;
}

std::string_view decodingName(Decoding decoding) {
    for (const DecodingName& d : kDecodingNames) {
        if (d.decoding == decoding) {
            return d.name;
        }
    }
    return {};
}

std::string fieldProblem(const Field& field, std::uint32_t recordSize) {
    const DecodingName* d = nullptr;
    for (const DecodingName& candidate : kDecodingNames) {
        if (candidate.decoding == field.decoding) {
            d = &candidate;
        }
    }
    if (!d) {
        return "unknown decoding";
    }
    const std::string name(d->name);
    // For example, nibble-word with size 3 "needs a size of 2, not 3", decimal with size 5 "1 to
    // 4, not 5", and hex-bytes with size 0 "1 or more, not 0".
    if (field.size < d->minSize || field.size > d->maxSize) {
        if (d->minSize == d->maxSize) {
            return "decoding '" + name + "' needs a size of " + std::to_string(d->minSize) +
                   ", not " + std::to_string(field.size);
        }
        return "decoding '" + name + "' needs a size of " + std::to_string(d->minSize) +
               (d->maxSize == kAnySize ? " or more" : " to " + std::to_string(d->maxSize)) +
               ", not " + std::to_string(field.size);
    }
    // Kept in 32 bits: offset 65530 with size 10 ends at 65540, where a 16-bit end would wrap to 4
    // and pass the test.
    const std::uint32_t end = std::uint32_t{field.offset} + field.size;
    if (end > recordSize) {
        return "field ends at byte " + std::to_string(end) + " but the record has " +
               std::to_string(recordSize);
    }
    if (field.decoding == HkTime && field.offset < 2) {
        return "decoding 'hk-time' reads the day word in the 2 bytes before it, so its offset "
               "must be 2 or more";
    }
    // Shifting a 32-bit value by 32 or more is undefined, and fieldValue shifts without a test of
    // its own.
    if (field.shift >= 32) {
        return "shift " + std::to_string(field.shift) + " is not below 32";
    }
    if (field.digits > 8) {
        return "width " + std::to_string(field.digits) + " is more than 8 hex digits";
    }
    // These decodings would ignore the modifiers silently, so a layout that sets them is refused
    // instead.
    if ((field.shift != 0 || field.mask != 0xFFFFFFFF || field.digits != 0) &&
        !readsValue(field.decoding)) {
        return "decoding '" + name + "' takes no shift, mask or width";
    }
    if (field.digits != 0 && field.decoding != Hex0x && field.decoding != Hex) {
        return "decoding '" + name + "' takes no width";
    }
    return {};
}

std::optional<std::uint32_t> codeWidth(const Field& field) {
    const std::uint32_t size = field.size;
    const std::uint32_t hexDigits = field.digits ? field.digits : 2 * size;
    switch (field.decoding) {
        case BcdHighFirst:
        case BcdLowFirst:
        case BcdLowFirstF:
        case BcdHighFirstE:
        case LowNibbles:  // a nibble of 10 to 15 shows as two digits
        case HexBytes:
            return 2 * size;
        // An upper bound for the trimmed form, whose text gets shorter with each zero byte at the
        // field's end.
        case HexBytes0x:
        case HexBytes0xTrimmed:
            return 2 + 2 * size;
        // A 2-byte field without a width gives 2 + 4 = 6; with a width of 3 it gives 5.
        case Hex0x:
            return 2 + hexDigits;
        case Hex:
            return hexDigits;
        case NibbleWord:
        case HkCustomerId:
            return 4;
        case Digit:
            return 1;
        case Bits8:
            return 8;
        case Triple:
            return 11;  // "255-255-255"
        case IPv4:
            return 15;  // "255.255.255.255"
        default:
            return std::nullopt;
    }
}

}  // namespace tallyscope
