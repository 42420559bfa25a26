#include "detect/field_check.h"

#include <algorithm>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

constexpr std::int64_t kDays1970To2000 = 10957;
constexpr std::int64_t kDays1970To1994 = 8766;
// A time more than this far after today is not a call that has happened.
constexpr std::int64_t kFutureDays = 366;

constexpr std::string_view kBadNibble = "digit nibble 13-15";
constexpr std::string_view kAfterEnd = "digits after the end mark";
constexpr std::string_view kHiddenDigit = "a digit the end mark hides";
constexpr std::string_view kTimeBefore = "time before the format's first day";
constexpr std::string_view kTimeAhead = "time in the future";
constexpr std::string_view kHundredths = "hundredths over 99";
constexpr std::string_view kDigitCode = "digit code over 12";
constexpr std::string_view kLowNibble = "low nibble over 9";
constexpr std::string_view kCallType = "call type without a name";
constexpr std::string_view kLineEnd = "line end inside a field";
constexpr std::string_view kControl = "control byte in text";

FieldCheck expected() {
    return {FieldVerdict::Expected, {}, 0};
}
FieldCheck unexpected(std::string_view reason) {
    return {FieldVerdict::Unexpected, reason, 0};
}

bool isDigitCode(unsigned nibble) {
    return nibble >= 1 && nibble <= 12;
}

// Walks the nibbles of a packed digit string in the order the decoding reads them and judges
// what follows the end mark. `ends` tells an end nibble, `filler` a nibble allowed after it,
// `digit` a nibble that shows a digit.
template <typename Ends, typename Filler, typename Digit>
FieldCheck checkNibbles(Bytes field, bool lowFirst, Ends ends, Filler filler, Digit digit) {
    bool ended = false;
    bool any = false;
    for (std::uint8_t b : field) {
        const unsigned first = lowFirst ? (b & 0x0F) : (b >> 4);
        const unsigned second = lowFirst ? (b >> 4) : (b & 0x0F);
        for (unsigned nibble : {first, second}) {
            if (ended) {
                if (!filler(nibble)) {
                    return unexpected(kAfterEnd);
                }
            } else if (ends(nibble)) {
                ended = true;
            } else if (!digit(nibble)) {
                return unexpected(kBadNibble);
            } else {
                any = true;
            }
        }
    }
    return any ? expected() : FieldCheck{};
}

// FormatBcdHighFirst ends before a byte with a zero nibble, so that byte's other nibble is a
// digit the text never shows.
FieldCheck checkBcdHighFirst(Bytes field) {
    bool any = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const unsigned high = field[i] >> 4;
        const unsigned low = field[i] & 0x0F;
        if (high == 0 || low == 0) {
            if (high != low) {
                return unexpected(kHiddenDigit);
            }
            const bool zeroRest =
                std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i), field.end(),
                            [](std::uint8_t byte) { return byte == 0; });
            if (!zeroRest) {
                return unexpected(kAfterEnd);
            }
            break;
        }
        if (!isDigitCode(high) || !isDigitCode(low)) {
            return unexpected(kBadNibble);
        }
        any = true;
    }
    return any ? expected() : FieldCheck{};
}

FieldCheck checkMoment(std::int64_t secondsFrom1970, std::int64_t firstDay,
                       const DecodeContext& context) {
    const std::int64_t day =
        secondsFrom1970 >= 0 ? secondsFrom1970 / 86400 : -((-secondsFrom1970 + 86399) / 86400);
    if (day < firstDay) {
        return unexpected(kTimeBefore);
    }
    if (day > daysFromCivil(context.today) + kFutureDays) {
        return unexpected(kTimeAhead);
    }
    FieldCheck check = expected();
    check.year = civilFromDays(day).year;
    return check;
}

// Text up to the first zero byte; blanks alone say nothing.
FieldCheck checkText(Bytes field) {
    bool any = false;
    for (std::uint8_t b : field) {
        if (b == 0) {
            break;
        }
        if (b == '\r' || b == '\n') {
            return unexpected(kLineEnd);
        }
        if (b < 0x20 || b == 0x7F) {
            return unexpected(kControl);
        }
        any = any || b != ' ';
    }
    return any ? expected() : FieldCheck{};
}

std::uint32_t valueOf(const Field& field, const std::uint8_t* p, bool networkOrder) {
    return (readUnsigned(p, field.size, field.order, networkOrder) >> field.shift) & field.mask;
}

bool isInteger(Decoding decoding) {
    using enum Decoding;
    return decoding == Decimal || decoding == SignedDecimal || decoding == Decimal32 ||
           decoding == Hex0x || decoding == Hex || decoding == Digit;
}

// What a decoding is checked for, and how much one verdict weighs: long digit strings by their
// length, a 1-byte code or a text field little, since they are often valid by chance.
struct DecodingCheck {
    CheckClass checked = CheckClass::None;
    double weight = 0.0;
    bool bySize = false;
};

DecodingCheck decodingCheck(Decoding decoding) {
    using enum Decoding;
    switch (decoding) {
        case BcdHighFirst:
        case BcdLowFirst:
        case BcdLowFirstF:
        case BcdHighFirstE:
            return {CheckClass::Digits, 0.0, true};
        case NibbleWord:
            return {CheckClass::Digits, 1.0};
        case LowNibbles:
            return {CheckClass::Digits, 0.5};
        case Time2000Ms:
        case Time1994:
            return {CheckClass::Time, 2.0};
        case Digit:
        case CallType:
            return {CheckClass::Code, 0.5};
        case FieldText:
        case ZeroText:
            return {CheckClass::Text, 0.5};
        default:
            return {};
    }
}

}  // namespace

CheckClass checkClassOf(const Field& field) {
    return decodingCheck(field.decoding).checked;
}

double evidenceWeight(const Field& field) {
    const DecodingCheck check = decodingCheck(field.decoding);
    return check.bySize ? 1.0 + std::min(3.0, field.size / 4.0) : check.weight;
}

bool followsByteOrder(const Field& field) {
    if (field.order != Order::Switch || field.size < 2) {
        return false;
    }
    return isInteger(field.decoding) || field.decoding == Decoding::NibbleWord ||
           field.decoding == Decoding::Time2000Ms || field.decoding == Decoding::Time1994;
}

FieldCheck checkField(const Field& field, Bytes record, const DecodeContext& context) {
    const CheckClass checked = checkClassOf(field);
    if (checked == CheckClass::None || record.empty() || field.size == 0 ||
        !(field.kinds & kind(record[0] & 0xF0)) || field.offset >= record.size()) {
        return {};
    }
    // A text field may be cut short by the record's end (a last line without its line end);
    // every other field must lie inside the record whole, as the decode loop requires.
    const std::size_t available = std::min<std::size_t>(field.size, record.size() - field.offset);
    if (checked != CheckClass::Text && available < field.size) {
        return {};
    }
    const Bytes bytes = record.subspan(field.offset, available);
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
        return {};
    }
    const bool big = isBigEndian(field.order, context.networkOrder);
    using enum Decoding;
    switch (field.decoding) {
        case BcdLowFirst:
            return checkNibbles(
                bytes, true, [](unsigned n) { return n == 0; }, [](unsigned n) { return n == 0; },
                isDigitCode);
        case BcdLowFirstF:
            return checkNibbles(
                bytes, true, [](unsigned n) { return n == 0 || n == 15; },
                [](unsigned n) { return n == 0 || n == 15; }, isDigitCode);
        case BcdHighFirstE:
            return checkNibbles(
                bytes, false, [](unsigned n) { return n >= 14; },
                [](unsigned n) { return n == 0 || n >= 14; }, [](unsigned n) { return n <= 12; });
        case BcdHighFirst:
            return checkBcdHighFirst(bytes);
        case NibbleWord: {
            const std::uint16_t value = big ? readU16Be(bytes.data()) : readU16Le(bytes.data());
            // Least significant nibble first: as bytes, low byte low nibble first.
            const std::uint8_t asBytes[2] = {static_cast<std::uint8_t>(value),
                                             static_cast<std::uint8_t>(value >> 8)};
            return checkNibbles(
                Bytes(asBytes, 2), true, [](unsigned n) { return n == 0; },
                [](unsigned n) { return n == 0; }, isDigitCode);
        }
        case LowNibbles:
            for (std::uint8_t b : bytes) {
                if ((b & 0x0F) > 9) {
                    return unexpected(kLowNibble);
                }
            }
            return expected();
        case Time2000Ms: {
            const std::uint32_t raw = big ? readU32Be(bytes.data()) : readU32Le(bytes.data());
            if (raw == 0) {
                return {};
            }
            const std::int64_t seconds =
                big ? std::int64_t{static_cast<std::int32_t>(raw)} : std::int64_t{raw};
            FieldCheck check =
                checkMoment(kDays1970To2000 * 86400 + seconds, kDays1970To2000, context);
            if (check.verdict == FieldVerdict::Expected && bytes[4] > 99) {
                return unexpected(kHundredths);
            }
            return check;
        }
        case Time1994: {
            const std::uint32_t raw = valueOf(field, bytes.data(), context.networkOrder);
            return checkMoment(kDays1970To1994 * 86400 + std::int64_t{raw}, kDays1970To1994,
                               context);
        }
        case Digit:
            return valueOf(field, bytes.data(), context.networkOrder) <= 12
                       ? expected()
                       : unexpected(kDigitCode);
        case CallType:
            return (bytes[0] & 31) < 16 ? expected() : unexpected(kCallType);
        case FieldText:
        case ZeroText:
            return checkText(bytes);
        default:
            return {};
    }
}

int orderHint(const Field& field, Bytes record, const DecodeContext& context) {
    using enum Decoding;
    const bool number =
        field.decoding == Decimal || field.decoding == SignedDecimal || field.decoding == Decimal32;
    if (!number || field.order != Order::Switch || (field.size != 2 && field.size != 4) ||
        record.empty() || !(field.kinds & kind(record[0] & 0xF0)) ||
        std::size_t{field.offset} + field.size > record.size()) {
        return 0;
    }
    const std::uint8_t* p = record.data() + field.offset;
    const std::uint32_t inOrder = readUnsigned(p, field.size, Order::Switch, context.networkOrder);
    const std::uint32_t inOther = readUnsigned(p, field.size, Order::Switch, !context.networkOrder);
    return inOrder < inOther ? 1 : inOrder > inOther ? -1 : 0;
}

}  // namespace tallyscope
