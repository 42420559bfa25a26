/*
 * Makes files of GB records packed into fixed-size blocks, with call data that agrees within each
 * record. gbBlockFile picks a random kind for each record, has gbSampleRecord build it, and places
 * it in the current block or carries it to the next. A record is first filled as a decoded area by
 * the generic filler, then fillCallFields replaces the fields that need plausible values, and
 * finally the kind's runs copy area bytes into the stored record. The random draws come from one
 * generator, so their order determines the contents of the file.
 */
#include "samplegen/gb_samples.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "formatters/byte_order.h"
#include "formatters/civil_time.h"

namespace tallyscope::samples {
namespace {

// Both ends are included.
std::uint32_t uniform(Rng& rng, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
}

// The field's bytes as two decimal digits each, high nibble first, right-aligned.
void putBcd(std::span<std::uint8_t> field, std::uint64_t value) {
    // Works from the last byte back, two digits at a time: 1234 in three bytes becomes 00 12 34.
    // Digits that do not fit are dropped from the front.
    for (std::size_t i = field.size(); i-- > 0;) {
        const auto low = static_cast<std::uint8_t>(value % 10);
        value /= 10;
        field[i] = static_cast<std::uint8_t>((value % 10) << 4 | low);
        value /= 10;
    }
}

// yymmddhhmmss in 6 bytes, or yyyymmddhhmmss in 7, as the switch writes its times.
void putBcdTime(std::span<std::uint8_t> field, std::int64_t seconds) {
    // The seconds count from day 0 of civilFromDays and must not be negative, since division and
    // remainder round towards zero.
    const CivilDate date = civilFromDays(seconds / 86400);
    const std::int64_t time = seconds % 86400;
    const std::uint64_t year =
        static_cast<std::uint64_t>(date.year) % (field.size() >= 7 ? 10000 : 100);
    // Each step shifts the number by two decimal digits: 2023-05-03 03:25:45 in six bytes becomes
    // 230503032545.
    const std::uint64_t stamp = ((((year * 100 + date.month) * 100 + date.day) * 100 +
                                  static_cast<std::uint64_t>(time / 3600)) *
                                     100 +
                                 static_cast<std::uint64_t>(time / 60 % 60)) *
                                    100 +
                                static_cast<std::uint64_t>(time % 60);
    putBcd(field, stamp);
}

// Lets titles that end in blanks match the plain names used below.
std::string_view trimmed(std::string_view title) {
    while (!title.empty() && title.back() == ' ') {
        title.remove_suffix(1);
    }
    return title;
}

// Returns the first field with this title, or nothing when there is none, it is empty, or it
// reaches past the area. Kinds differ in their fields, so callers simply skip what is absent.
std::optional<std::span<std::uint8_t>> fieldBytes(const Layout& layout, std::string_view title,
                                                  std::span<std::uint8_t> area) {
    for (const Field& field : layout.fields()) {
        if (trimmed(field.title) == title && field.size > 0 &&
            field.offset + field.size <= area.size()) {
            return area.subspan(field.offset, field.size);
        }
    }
    return std::nullopt;
}

// The fields that the generic filler would make random bytes of: times, durations, trunks.
void fillCallFields(const Layout& layout, std::span<std::uint8_t> area, std::uint32_t sequence,
                    Rng& rng, const DecodeContext& context) {
    auto field = [&](std::string_view title) { return fieldBytes(layout, title, area); };
    if (auto f = field("sequenceNumber")) {
        // Most significant byte first; the field must have at least four bytes.
        f->data()[0] = static_cast<std::uint8_t>(sequence >> 24);
        f->data()[1] = static_cast<std::uint8_t>(sequence >> 16);
        f->data()[2] = static_cast<std::uint8_t>(sequence >> 8);
        f->data()[3] = static_cast<std::uint8_t>(sequence);
    }
    // A random second on one of the 365 days before today, so the answer always precedes today's
    // midnight.
    const std::int64_t answer =
        (daysFromCivil(context.today) - uniform(rng, 1, 365)) * 86400 + uniform(rng, 0, 86399);
    // About one call in four gets duration 0; the others last up to 90 minutes. The end time,
    // charge flag and fee below all follow from this value.
    const std::uint32_t duration = uniform(rng, 0, 3) == 0 ? 0 : uniform(rng, 1, 5400);
    if (auto f = field("answerDateAndTime")) {
        putBcdTime(*f, answer);
    }
    if (auto f = field("endDateAndTime")) {
        putBcdTime(*f, answer + duration);
    }
    if (auto f = field("Duration")) {
        putBcd(*f, duration);
    }
    if (auto f = field("CallTypeAndTT1")) {
        (*f)[0] = static_cast<std::uint8_t>(uniform(rng, 1, 9) << 4 | uniform(rng, 0, 3));
    }
    if (auto f = field("CauseAndTT2")) {
        (*f)[0] = static_cast<std::uint8_t>(0x10 | uniform(rng, 0, 3));
    }
    if (auto f = field("ChargeFlag")) {
        putBcd(*f, duration ? uniform(rng, 0, 1) : 0);
    }
    for (std::string_view trunk : {"InTrk", "OutTrk"}) {
        if (auto f = field(trunk)) {
            putBcd(*f, uniform(rng, 1, 2400));  // trunk group numbers
        }
    }
    if (auto f = field("fee")) {
        // Whole minutes plus one, times a random rate: 125 seconds count as 3 minutes, and so do
        // exactly 120. A call of duration 0 costs nothing.
        putBcd(*f, duration ? (duration / 60 + 1) * uniform(rng, 5, 60) : 0);
    }
    if (auto f = field("CtxNo")) {
        putBcd(*f, uniform(rng, 0, 99));
    }
}

}  // namespace

std::vector<std::uint8_t> gbSampleRecord(const GbKind& kind, std::uint32_t sequence, Rng& rng,
                                         const DecodeContext& context) {
    std::vector<std::uint8_t> area(kind.area.size, 0);
    const Layout& layout = *kind.area.layout;
    // The order matters: the generic filler writes over the whole layout, so the call fields and
    // then the kind byte must be set after it.
    fillRecord(layout, area, rng, context);
    fillCallFields(layout, area, sequence, rng, context);
    area[0] = kind.kind;
    // The record's bytes are the area bytes its kind's runs cover.
    std::vector<std::uint8_t> record(kind.length, 0);
    // Record bytes that no run covers stay zero.
    for (const AreaRun& run : kind.runs) {
        std::copy_n(area.begin() + run.areaOffset, run.size, record.begin() + run.recordOffset);
    }
    return record;
}

std::vector<std::uint8_t> gbBlockFile(const CatalogueEntry& entry, std::size_t records, Rng& rng,
                                      const DecodeContext& context) {
    std::vector<std::uint8_t> bytes;
    const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks);
    // An entry without GB blocks, or without kinds to choose from, gives an empty file.
    if (!format || format->kinds().empty()) {
        return bytes;
    }
    constexpr std::size_t kBlock = BlockFormat::kBlockSize;
    const std::span<const GbKind> kinds = format->kinds();
    // Holds a record that did not fit, so it opens the next block unchanged and keeps its sequence
    // number.
    std::vector<std::uint8_t> pending;
    std::size_t made = 0;
    for (std::uint32_t blockNumber = 0; made < records; ++blockNumber) {
        const std::size_t start = bytes.size();
        bytes.resize(start + kBlock, 0);
        // Taken anew for each block, because the resize may move the bytes.
        std::uint8_t* block = bytes.data() + start;
        // The block number, counted from 0, most significant byte first.
        block[0] = static_cast<std::uint8_t>(blockNumber >> 24);
        block[1] = static_cast<std::uint8_t>(blockNumber >> 16);
        block[2] = static_cast<std::uint8_t>(blockNumber >> 8);
        block[3] = static_cast<std::uint8_t>(blockNumber);
        std::size_t p = GbBlockFormat::kRecordsFrom;
        while (made < records) {
            if (pending.empty()) {
                const GbKind& kind =
                    kinds[uniform(rng, 0, static_cast<std::uint32_t>(kinds.size() - 1))];
                pending = gbSampleRecord(kind, static_cast<std::uint32_t>(made + 1), rng, context);
            }
            // A record is never split between blocks. Each kind must therefore fit into an empty
            // block after kRecordsFrom, or the outer loop would not end.
            if (p + pending.size() > kBlock) {
                break;  // the zero bytes that follow end the block's records
            }
            std::copy(pending.begin(), pending.end(), block + p);
            p += pending.size();
            pending.clear();
            ++made;
        }
        // The offset just past the last record, counted from the block's start, high byte first:
        // 1000 is stored as 03 E8. It is known only once the block is filled.
        block[13] = static_cast<std::uint8_t>(p >> 8);
        block[14] = static_cast<std::uint8_t>(p);
    }
    return bytes;
}

}  // namespace tallyscope::samples
