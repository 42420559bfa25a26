/*
 * Overwrites the time, duration, number and filler fields of a record so that its times and
 * durations describe one random call. Each public function pairs a layout with a finishing
 * routine, which draws the call once and derives start, end and duration values from it. Fields
 * are found by title in the layout, and a title that is absent or does not fit gives an empty span
 * that the writers skip. Whatever is not named here keeps its earlier content, so the generic fill
 * has to run first or it would undo this work.
 */
#include "samplegen/operator_samples.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "formatters/byte_order.h"
#include "formatters/civil_time.h"
#include "records/builtin_layouts.h"

namespace tallyscope::samples {
namespace {

// 10957 days is 30 years of 365 days plus the 7 leap days from 1972 to 1996, giving 946684800
// seconds.
constexpr std::int64_t kSeconds1970To2000 = 10957 * 86400;

// Both bounds are inclusive, so uniform(rng, 0, 3) has four outcomes.
std::uint32_t uniform(Rng& rng, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
}

// One call: when it was answered and how long it lasted, in seconds since 1970.
struct Call {
    // Holds the moment of answer; trunk seizure is worked out as an earlier moment in
    // finishMidRecord.
    std::int64_t start = 0;
    std::uint32_t duration = 0;
    std::int64_t end() const { return start + duration; }
};

// Starts the call 1 to 365 days before `today` at any second of the day. The end may fall on the
// following day: 23:59:00 plus 120 seconds is released at 00:01:00.
Call randomCall(Rng& rng, const DecodeContext& context) {
    Call call;
    call.start =
        (daysFromCivil(context.today) - uniform(rng, 1, 365)) * 86400 + uniform(rng, 0, 86399);
    // Three calls in four last 1 to 600 seconds and the fourth 601 to 7200, so samples have long
    // calls among the short ones and none of zero length.
    call.duration = uniform(rng, 0, 3) ? uniform(rng, 1, 600) : uniform(rng, 601, 7200);
    return call;
}

// A moment split into calendar date and time of day, as the text lines and the AMA clock fields
// need it.
struct Clock {
    CivilDate date;
    unsigned hour = 0, minute = 0, second = 0;
};

// Splits seconds since 1970 by whole days: 90061 is day 1 with 3661 seconds left, so 1970-01-02
// 01:01:01. `seconds` must not be negative, since division would round toward zero and the
// remainder would be below zero.
Clock clockOf(std::int64_t seconds) {
    const std::int64_t time = seconds % 86400;
    return {civilFromDays(seconds / 86400), static_cast<unsigned>(time / 3600),
            static_cast<unsigned>(time / 60 % 60), static_cast<unsigned>(time % 60)};
}

// Returns the first field with this title that lies wholly inside the record, or an empty span.
// Callers depend on the empty span being harmless: they check its size or loop over it, which lets
// one routine serve layouts that lack some of the fields.
std::span<std::uint8_t> fieldBytes(const Layout& layout, std::span<std::uint8_t> record,
                                   std::string_view title) {
    for (const Field& field : layout.fields()) {
        if (field.title == title && field.offset + field.size <= record.size()) {
            return record.subspan(field.offset, field.size);
        }
    }
    return {};
}

// ---- Text lines: fixed-width fields of characters.

enum class Text : std::uint8_t {
    // These values name what a field shows, not how wide it is; the width comes from the layout
    // when textOf runs.
    Month,
    Day,
    Hour,
    Minute,
    Second,  // the call's start
    AnswerHour,
    AnswerMinute,
    AnswerSecond,
    ReleaseHour,
    ReleaseMinute,
    ReleaseSecond,
    DurationMinutes,
    DurationSeconds,  // whole minutes, then the seconds left over
    Date,             // yyyymmdd
    Time,             // hhmmss
    Number,           // a subscriber number, left-aligned
    Blank,            // a filler
};

// Ties a layout title to the part of the call written there. The title must match the layout's
// character for character, because a rule that finds no field is skipped without an error.
struct TextRule {
    std::string_view title;
    Text text;
};

// Several titles may ask for the same part, such as the MTH-STRT group and STD-TOLL-USG-DATE; they
// agree because finishTextLine passes the same call to each rule.
constexpr TextRule kAmaTextRules[] = {
    {"CAMA-CALLG-SUB-NUM", Text::Number},
    {"INTL-TEL-NUM", Text::Number},
    {"MTH-STRT", Text::Month},
    {"DAY-STRT", Text::Day},
    {"HOUR-STRT", Text::Hour},
    {"MINUTE-STRT", Text::Minute},
    {"SEC-STRT", Text::Second},
    {"MINUTE-DURATN", Text::DurationMinutes},
    {"SEC-DURATN", Text::DurationSeconds},
    {"CALL-INDS-FILL", Text::Blank},
    {"ISUP-ANSW-TIME-HOUR", Text::AnswerHour},
    {"ISUP-ANSW-TIME-MINUTE", Text::AnswerMinute},
    {"ISUP-ANSW-TIME-SECOND", Text::AnswerSecond},
    {"ISUP-RELS-TIME-HOUR", Text::ReleaseHour},
    {"ISUP-RELS-TIME-MINUTE", Text::ReleaseMinute},
    {"ISUP-RELS-TIME-SECOND", Text::ReleaseSecond},
    {"ISUP-FILLER", Text::Blank},
    {"NN-NUM-DIGITS", Text::Number},
    {"NN-FILLER", Text::Blank},
    {"ONP-NUM-DIGITS", Text::Number},
    {"ONP-FILLER", Text::Blank},
    {"STD-TOLL-USG-DATE", Text::Date},
    {"STD-TOLL-START-TIME", Text::Time},
    {"STD-CALL-DURATN-MIN", Text::DurationMinutes},
    {"STD-CALL-DURATN-SEC", Text::DurationSeconds},
};

// A table of its own is needed because many titles differ from the AMA ones by a suffix, such as
// MTH-STRT-G for MTH-STRT.
constexpr TextRule kCamaTextRules[] = {
    {"CAMA-CALLG-SUB-NUM", Text::Number},
    {"INTL-TEL-NUM-G", Text::Number},
    {"MTH-STRT-G", Text::Month},
    {"DAY-STRT-G", Text::Day},
    {"HOUR-STRT-G", Text::Hour},
    {"MINUTE-STRT-G", Text::Minute},
    {"SEC-STRT-G", Text::Second},
    {"MINUTE-DURATN-G", Text::DurationMinutes},
    {"SEC-DURATN-G", Text::DurationSeconds},
    {"PN-NETWORK-NUM-J", Text::Number},
    {"STD-TOLL-USG-DATE", Text::Date},
    {"STD-TOLL-START-TIME", Text::Time},
    {"STD-CALL-DURATN-MPICIN", Text::DurationMinutes},
    {"STD-CALL-DURATN-SPICEC", Text::DurationSeconds},
};

// A count right-aligned in the field with leading zeros, as the lines hold numbers.
std::string zeroPadded(std::uint64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    // Pads but does not cut: 7 in width 3 gives "007", while 120 in width 2 stays "120".
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// Builds the characters for one rule from the shared call. The result may be shorter than `width`;
// finishTextLine supplies the blanks after it.
std::string textOf(Text text, const Call& call, std::size_t width, Rng& rng) {
    const Clock start = clockOf(call.start);
    const Clock end = clockOf(call.end());
    switch (text) {
        case Text::Month:
            return zeroPadded(start.date.month, width);
        case Text::Day:
            return zeroPadded(start.date.day, width);
        // Start and answer share their cases because Call has a single starting moment, the
        // answer.
        case Text::Hour:
        case Text::AnswerHour:
            return zeroPadded(start.hour, width);
        case Text::Minute:
        case Text::AnswerMinute:
            return zeroPadded(start.minute, width);
        case Text::Second:
        case Text::AnswerSecond:
            return zeroPadded(start.second, width);
        case Text::ReleaseHour:
            return zeroPadded(end.hour, width);
        case Text::ReleaseMinute:
            return zeroPadded(end.minute, width);
        case Text::ReleaseSecond:
            return zeroPadded(end.second, width);
        // The two duration parts belong together: a call of 725 seconds gives 12 minutes here and
        // 5 seconds in DurationSeconds.
        case Text::DurationMinutes:
            return zeroPadded(call.duration / 60, width);
        case Text::DurationSeconds:
            return zeroPadded(call.duration % 60, width);
        // Date and Time have a fixed form of 8 and 6 digits whatever the width, for example
        // "20240307" and "090502".
        case Text::Date:
            return zeroPadded(static_cast<std::uint64_t>(start.date.year), 4) +
                   zeroPadded(start.date.month, 2) + zeroPadded(start.date.day, 2);
        case Text::Time:
            return zeroPadded(start.hour, 2) + zeroPadded(start.minute, 2) +
                   zeroPadded(start.second, 2);
        case Text::Number:
            // Numbers stop at 11 digits, so a wider field ends in blanks.
            return phoneNumber(rng, std::min<std::size_t>(width, 11));
        // An empty string makes finishTextLine write blanks over the entire field.
        case Text::Blank:
            return {};
    }
    return {};
}

void finishTextLine(const Layout& layout, std::span<const TextRule> rules,
                    std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    // Drawn once, before the loop, so that start, release and duration fields of the line add up.
    const Call call = randomCall(rng, context);
    for (const TextRule& rule : rules) {
        const auto field = fieldBytes(layout, record, rule.title);
        const std::string text = textOf(rule.text, call, field.size(), rng);
        for (std::size_t i = 0; i < field.size(); ++i) {
            // Writes the full width, so nothing of the generic fill remains behind a short text.
            field[i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        }
    }
}

// ---- Binary records.

void putWord(std::span<std::uint8_t> field, std::uint32_t value, std::size_t size, bool big) {
    for (std::size_t i = 0; i < size && i < field.size(); ++i) {
        const std::size_t shift = 8 * (big ? size - 1 - i : i);
        field[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// Digits of the record length, one per byte's low nibble.
void putLengthDigits(std::span<std::uint8_t> field, std::size_t length) {
    // Runs from the last byte to the first, taking the units digit each time: length 64 in three
    // bytes gives 00 06 04.
    for (std::size_t i = field.size(); i-- > 0; length /= 10) {
        field[i] = static_cast<std::uint8_t>(length % 10);
    }
}

// Stores plain binary values, not BCD, so 23:59:58 is 17 3B 3A in hex. A span shorter than three
// bytes, including the empty one of an absent field, is left untouched.
void putClock(std::span<std::uint8_t> field, const Clock& clock) {
    if (field.size() >= 3) {
        field[0] = static_cast<std::uint8_t>(clock.hour);
        field[1] = static_cast<std::uint8_t>(clock.minute);
        field[2] = static_cast<std::uint8_t>(clock.second);
    }
}

// Serves both AMA and CAMA layouts; `lengthTitle` is passed in because the length field has a
// different title in each.
void finishAmaRecord(const Layout& layout, std::string_view lengthTitle,
                     std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    const Call call = randomCall(rng, context);
    const Clock start = clockOf(call.start);
    putLengthDigits(fieldBytes(layout, record, lengthTitle), record.size());
    // Month, day, hour, minute, second, with no year stored. The size test keeps the indexing
    // inside the field and skips a layout without it.
    if (auto field = fieldBytes(layout, record, "tCallStartTime"); field.size() == 5) {
        field[0] = static_cast<std::uint8_t>(start.date.month);
        field[1] = static_cast<std::uint8_t>(start.date.day);
        putClock(field.subspan(2), start);
    }
    if (auto field = fieldBytes(layout, record, "bCallDur"); field.size() == 3) {
        // Whole minutes go in a two-byte word that follows the context's byte order, then the
        // left-over seconds in one byte: 725 seconds is 00 0C 05 in network order.
        putWord(field, call.duration / 60, 2, context.networkOrder);
        field[2] = static_cast<std::uint8_t>(call.duration % 60);
    }
    putClock(fieldBytes(layout, record, "bAnsTime"), start);
    putClock(fieldBytes(layout, record, "bRelTime"), clockOf(call.end()));
}

// Writes seconds since 2000 into the first four bytes; the fifth keeps what the generic fill put
// there. The moment must not lie before 2000, or the unsigned conversion would wrap.
void putTime2000(std::span<std::uint8_t> field, std::int64_t seconds, bool big) {
    if (field.size() == 5) {
        putWord(field, static_cast<std::uint32_t>(seconds - kSeconds1970To2000), 4, big);
    }
}

// Sets the times of one call in their natural order: incoming trunk seized, outgoing trunk seized
// a second later, answer, end.
void finishMidRecord(const Layout& layout, std::span<std::uint8_t> record, Rng& rng,
                     const DecodeContext& context) {
    const Call call = randomCall(rng, context);
    const bool big = context.networkOrder;
    // Call direction in bits 5 and 6, call type in the low five bits.
    if (auto field = fieldBytes(layout, record, "bServiceCat"); field.size() == 1) {
        field[0] = static_cast<std::uint8_t>(uniform(rng, 0, 2) << 5 | uniform(rng, 1, 15));
    }
    // At least 2 seconds before the answer, so that the outgoing trunk at seized + 1 still
    // precedes it. Lowering the minimum to 1 would make the two moments equal.
    const std::int64_t seized = call.start - uniform(rng, 2, 30);
    putTime2000(fieldBytes(layout, record, "tAnswerTime"), call.start, big);
    putTime2000(fieldBytes(layout, record, "tEndTime"), call.end(), big);
    putTime2000(fieldBytes(layout, record, "tInTrkConnectTime"), seized, big);
    putTime2000(fieldBytes(layout, record, "tInTrkDisConnectTime"), call.end(), big);
    putTime2000(fieldBytes(layout, record, "tOutTrkConnectTime"), seized + 1, big);
    putTime2000(fieldBytes(layout, record, "tOutTrkDisConnectTime"), call.end(), big);
    putTime2000(fieldBytes(layout, record, "tOpOpenAudioChannelTime"), call.start, big);
    putTime2000(fieldBytes(layout, record, "tTpOpenAudioChannelTime"), call.start, big);
    putWord(fieldBytes(layout, record, "dwOpAudioTalkingDuration"), call.duration, 4, big);
    putWord(fieldBytes(layout, record, "dwTpAudioTalkingDuration"), call.duration, 4, big);
}

}  // namespace

void fillMidRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    finishMidRecord(TitleTableMID(), record, rng, context);
}

void fillAmaRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    finishAmaRecord(TitleTableAMA(), "bRecTotalLen", record, rng, context);
}

void fillCamaRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    finishAmaRecord(TitleTableCAMA(), "bRecDescWord", record, rng, context);
}

void fillAmaTextRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    finishTextLine(TitleTableAMAText(), kAmaTextRules, record, rng, context);
}

void fillCamaTextRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    finishTextLine(TitleTableCAMAText(), kCamaTextRules, record, rng, context);
}

}  // namespace tallyscope::samples
