#include "samplegen/hk_tandem_samples.h"

#include <string>

#include "formatters/byte_order.h"
#include "formatters/civil_time.h"

namespace tallyscope::samples {
namespace {

std::uint32_t uniform(Rng& rng, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
}

// Day numbers are placed in today's year unless they lie more than a day ahead, so a moment at
// most 360 days back always lands in its own year.
std::int64_t recentHkMoment(Rng& rng, const DecodeContext& context) {
    return (daysFromCivil(context.today) - uniform(rng, 0, 360)) * 86400 + uniform(rng, 0, 86399);
}

void appendTwo(std::string& digits, std::int64_t value) {
    digits.push_back(static_cast<char>('0' + value / 10 % 10));
    digits.push_back(static_cast<char>('0' + value % 10));
}

// "yyyymmddhhmmss" of the moment `seconds` after 1970-01-01 00:00:00.
std::string stampDigits(std::int64_t seconds) {
    const CivilDate date = civilFromDays(seconds / 86400);
    const std::int64_t time = seconds % 86400;
    std::string digits;
    appendTwo(digits, date.year / 100);
    appendTwo(digits, date.year);
    appendTwo(digits, date.month);
    appendTwo(digits, date.day);
    appendTwo(digits, time / 3600);
    appendTwo(digits, time / 60 % 60);
    appendTwo(digits, time % 60);
    return digits;
}

// One or two digits high nibble first; a single digit is ended by 0xE.
std::uint8_t digitByte(Rng& rng) {
    const auto first = static_cast<std::uint8_t>(uniform(rng, 0, 9));
    return static_cast<std::uint8_t>(first << 4 | (uniform(rng, 0, 1) ? uniform(rng, 0, 9) : 0xE));
}

void setHighNibble(std::uint8_t& byte, std::uint32_t value) {
    byte = static_cast<std::uint8_t>((value & 0xF) << 4 | (byte & 0x0F));
}

}  // namespace

void putHkDateTime(std::span<std::uint8_t> field, std::int64_t seconds) {
    const std::int64_t days = seconds / 86400;
    const unsigned day = dayOfYear(civilFromDays(days));
    const auto t = static_cast<unsigned>(seconds - days * 86400);
    // Day word: hundreds, tens | units. Seconds: ten-thousands, thousands | hundreds, tens | units.
    field[0] = static_cast<std::uint8_t>(day / 100 | (day / 10 % 10) << 4);
    field[1] = static_cast<std::uint8_t>(day % 10);
    field[2] = static_cast<std::uint8_t>(t / 10000 | (t / 1000 % 10) << 4);
    field[3] = static_cast<std::uint8_t>(t / 100 % 10 | (t / 10 % 10) << 4);
    field[4] = static_cast<std::uint8_t>(t % 10);
}

void fillHkRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    if (record.size() < 128) {
        return;
    }
    const std::int64_t origination = recentHkMoment(rng, context);
    const std::uint32_t duration = readU32Le(record.data() + 12);
    putHkDateTime(record.subspan(2, 5), origination);
    putHkDateTime(record.subspan(7, 5), origination + duration);
    putHkDateTime(record.subspan(103, 5), origination + uniform(rng, 0, duration));
}

void fillTandemRecord(std::span<std::uint8_t> record, Rng& rng, const DecodeContext& context) {
    if (record.size() < 278) {
        return;
    }
    const std::int64_t answer =
        (daysFromCivil(context.today) - uniform(rng, 1, 365)) * 86400 + uniform(rng, 0, 86399);
    const std::uint32_t duration = uniform(rng, 0, 3600);
    packBcdHighFirst(stampDigits(answer), record.subspan(35, 7), 0xE);
    setHighNibble(record[42], uniform(rng, 0, 9));  // tenths; the low nibble opens ServiceCat
    packBcdHighFirst(stampDigits(answer + duration), record.subspan(44, 7), 0xE);
    setHighNibble(record[51], uniform(rng, 0, 9));  // the low nibble is EndReason
    packBcdHighFirst(std::to_string(100000000 + duration).substr(1), record.subspan(52, 4), 0xE);

    record[5] = static_cast<std::uint8_t>(uniform(rng, 0, 9));  // OpProp and TpProp: one digit code
    record[20] = static_cast<std::uint8_t>(uniform(rng, 0, 9));
    record[42] = static_cast<std::uint8_t>((record[42] & 0xF0) | uniform(rng, 0, 9));
    record[43] = digitByte(rng);
    record[56] = digitByte(rng);
    setHighNibble(record[57], uniform(rng, 0, 9));  // the low nibble holds the four flags
}

}  // namespace tallyscope::samples
