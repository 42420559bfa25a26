/*
 * Judges one field's bytes at a time and gives a verdict of blank, expected or unexpected, the
 * last with its reason. decodingCheck is the table that ties a decoding to its class and weight,
 * and checkField switches on the same decoding to do the test, so a decoding is only judged when
 * both know it. followsByteOrder tells which fields the byte order setting touches, and orderHint
 * compares the two ways to read a number. No state is kept between calls.
 */
#include "detect/field_check.h"

#include <algorithm>

#include "detect/packed_digits_check.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

constexpr std::int64_t kDays1970To2000 = 10957;
constexpr std::int64_t kDays1970To1994 = 8766;
// A time more than this far after today is not a call that has happened.
constexpr std::int64_t kFutureDays = 366;

// FieldCheck carries views of these texts and Evidence uses them as map keys, so they must have
// static storage.
constexpr std::string_view kTimeBefore = "time before the format's first day";
constexpr std::string_view kTimeAhead = "time in the future";
constexpr std::string_view kHundredths = "hundredths over 99";
constexpr std::string_view kMonth = "month outside 1-12";
constexpr std::string_view kDay = "day outside the month";
constexpr std::string_view kClock = "hour, minute or second out of range";
constexpr std::string_view kSeconds = "seconds over 59";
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

FieldCheck checkMoment(std::int64_t secondsFrom1970, std::int64_t firstDay,
                       const DecodeContext& context) {
    // Rounds down below zero too, where plain division would round towards zero: second -1 falls
    // on day -1, not day 0.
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

// A field of nothing but 0xFF bytes: what exchanges write for a time they leave out.
bool allFiller(Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// Month, day, hour, minute and second bytes; the year is not written, so 29 February passes.
FieldCheck checkCalendarBytes(Bytes bytes) {
    // Slot 0 is unused so that the month is the index, and the month must pass its own test before
    // it serves as one. The caller must pass at least five bytes.
    constexpr std::uint8_t kDaysIn[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned month = bytes[0];
    if (month < 1 || month > 12) {
        return unexpected(kMonth);
    }
    if (bytes[1] < 1 || bytes[1] > kDaysIn[month]) {
        return unexpected(kDay);
    }
    if (bytes[2] > 23 || bytes[3] > 59 || bytes[4] > 59) {
        return unexpected(kClock);
    }
    return expected();
}

// Text up to the first zero byte; blanks alone say nothing.
FieldCheck checkText(Bytes field) {
    bool any = false;
    for (std::uint8_t b : field) {
        if (b == 0) {
            break;
        }
        // Comes before the control test, which would catch both bytes as well but give the less
        // telling reason. Bytes from 0x80 up pass both tests.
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
    // Shift comes before mask: 0x1234 with shift 8 and mask 0xFF gives 0x12.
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
        case AmaStartTime:
            return {CheckClass::Time, 2.0};
        case AmaDuration:
            return {CheckClass::Code, 0.5};
        case Digit:
        case CallType:
            return {CheckClass::Code, 0.5};
        case FieldText:
        case ZeroText:
            return {CheckClass::Text, 0.5};
        default:
            // No class and no weight: checkField gives up on these before its switch, so a new
            // decoding needs a case here as well as there.
            return {};
    }
}

}  // namespace

CheckClass checkClassOf(const Field& field) {
    return decodingCheck(field.decoding).checked;
}

double evidenceWeight(const Field& field) {
    const DecodingCheck check = decodingCheck(field.decoding);
    // An 8-byte digit field weighs 1 + 2 = 3; from 12 bytes on the weight stays at 4.
    return check.bySize ? 1.0 + std::min(3.0, field.size / 4.0) : check.weight;
}

bool followsByteOrder(const Field& field) {
    // A field with a fixed order reads the same under either setting, and a single byte has no
    // order.
    if (field.order != Order::Switch || field.size < 2) {
        return false;
    }
    return isInteger(field.decoding) || field.decoding == Decoding::NibbleWord ||
           field.decoding == Decoding::Time2000Ms || field.decoding == Decoding::Time1994 ||
           field.decoding == Decoding::AmaDuration;
}

FieldCheck checkField(const Field& field, Bytes record, const DecodeContext& context) {
    const CheckClass checked = checkClassOf(field);
    // The emptiness test must precede the look at record[0], whose high four bits give the
    // record's kind.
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
    // Zero bytes count as not filled in, so they are evidence neither for nor against, whatever
    // the decoding.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
        return {};
    }
    const bool big = isBigEndian(field.order, context.networkOrder);
    using enum Decoding;
    switch (field.decoding) {
        case BcdLowFirst:
        case BcdLowFirstF:
        case BcdHighFirstE:
        case BcdHighFirst:
            return checkPackedDigits(field.decoding, bytes);
        case NibbleWord:
            return checkNibbleWord(big ? readU16Be(bytes.data()) : readU16Le(bytes.data()));
        case LowNibbles:
            for (std::uint8_t b : bytes) {
                if ((b & 0x0F) > 9) {
                    return unexpected(kLowNibble);
                }
            }
            return expected();
        case Time2000Ms: {
            const std::uint32_t raw = big ? readU32Be(bytes.data()) : readU32Le(bytes.data());
            // The four seconds bytes can be zero here although the field as a whole is not, when
            // its fifth byte holds something.
            if (raw == 0 || raw == 0xFFFFFFFF) {
                return {};  // unset
            }
            // Big-endian seconds are signed and little-endian ones are not: 0xFFFFFFFE is -2 in
            // the first case, which fails as before 2000, and 4294967294 in the second, which
            // lands in the year 2136.
            const std::int64_t seconds =
                big ? std::int64_t{static_cast<std::int32_t>(raw)} : std::int64_t{raw};
            FieldCheck check =
                checkMoment(kDays1970To2000 * 86400 + seconds, kDays1970To2000, context);
            // The fifth byte is looked at only after the seconds pass, so a bad time keeps its own
            // reason.
            if (check.verdict == FieldVerdict::Expected && bytes[4] > 99) {
                return unexpected(kHundredths);
            }
            return check;
        }
        case Time1994: {
            const std::uint32_t raw = valueOf(field, bytes.data(), context.networkOrder);
            if (raw == 0 || allFiller(bytes)) {
                return {};  // unset
            }
            // raw is unsigned and counted from the first day, so only the limit in the future can
            // fail here.
            return checkMoment(kDays1970To1994 * 86400 + std::int64_t{raw}, kDays1970To1994,
                               context);
        }
        case AmaStartTime:
            return allFiller(bytes) ? FieldCheck{} : checkCalendarBytes(bytes);
        case AmaDuration:
            // The seconds byte sits after the minutes word and reads alike in both byte orders, so
            // this verdict cannot tell them apart; orderHint does that from the minutes.
            return bytes[2] <= 59 ? expected() : unexpected(kSeconds);
        case Digit:
            return valueOf(field, bytes.data(), context.networkOrder) <= 12
                       ? expected()
                       : unexpected(kDigitCode);
        case CallType:
            // Looks at the low five bits: 0x2F gives 15 and passes, 0x30 gives 16 and fails.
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
    // A call's minutes word is as small as any count.
    const std::size_t size = field.decoding == AmaDuration ? 2 : field.size;
    if (!(number || field.decoding == AmaDuration) || field.order != Order::Switch ||
        (size != 2 && size != 4) || record.empty() || !(field.kinds & kind(record[0] & 0xF0)) ||
        std::size_t{field.offset} + field.size > record.size()) {
        return 0;
    }
    const std::uint8_t* p = record.data() + field.offset;
    // The bytes 00 05 read as 5 in network order and as 1280 in the other, which gives +1 under
    // network order and -1 under the other setting. Equal bytes such as 07 07 give 0. The field's
    // shift and mask are not applied.
    const std::uint32_t inOrder = readUnsigned(p, size, Order::Switch, context.networkOrder);
    const std::uint32_t inOther = readUnsigned(p, size, Order::Switch, !context.networkOrder);
    return inOrder < inOther ? 1 : inOrder > inOther ? -1 : 0;
}

}  // namespace tallyscope
