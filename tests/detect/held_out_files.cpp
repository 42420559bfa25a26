/*
 * Makes synthetic record files from a catalogue entry's layout, filling fields with random values
 * suited to their decoding and noting where each whole record and its bytes ended up. makeFile
 * picks the block or the fixed-length path. Both give a RecordMaker a layout, for which it draws
 * one plan per field, then let it fill zeroed records while a Clock moves forward. One random
 * generator is passed by reference through all of this, so adding, removing or reordering a draw
 * changes what is made after it from the same seed.
 */
#include "detect/held_out_files.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "formatters/civil_time.h"
#include "records/gb/gb_blocks.h"

namespace tallyscope::heldout {
namespace {

using Random = std::mt19937_64;

// A number from 0 to n - 1. For n = 0 the answer is 0 without a draw, as n - 1 would wrap to the
// largest 64-bit value.
std::uint64_t below(Random& random, std::uint64_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random);
}
bool chance(Random& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

// Only the title is lowered, so `word` must be given in lower case. The lambda takes an unsigned
// char because tolower is undefined for negative values.
bool titleHas(std::string_view title, std::string_view word) {
    std::string lower(title);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// Big-endian puts the highest byte first: 0x0102 in two bytes is 01 02, and 02 01 otherwise. In
// fields wider than 8 bytes the extra high bytes become zero, since shifting a 64-bit value by 64
// or more is undefined.
void writeUnsigned(std::uint8_t* p, std::size_t size, std::uint64_t value, bool big) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (big ? size - 1 - i : i);
        p[i] = static_cast<std::uint8_t>(shift < 64 ? value >> shift : 0);
    }
}

// Only an order of Switch follows the file's byte order; Big stays big-endian in either file, and
// whatever else a field says is written little-endian.
bool bigEndian(const Field& field, bool networkOrder) {
    return field.order == Order::Big || (field.order == Order::Switch && networkOrder);
}

// How one field's values run through a file: chosen once per file and field.
enum class Style : std::uint8_t { Zero, Constant, Small, Wide, Rising };

struct FieldPlan {
    Style style = Style::Zero;
    // The repeated value under Constant, but the running counter under Rising, where numberValue
    // steps it for each record.
    std::uint64_t constant = 0;
    bool fillerPadding = false;  // numbers padded with 0xFF bytes rather than zero bytes
};

// A telephone number as digit values 0 to 9: 3 to 20 digits, no more than fit.
std::vector<unsigned> numberDigits(Random& random, std::size_t capacity) {
    const std::size_t most = std::min<std::size_t>(20, capacity);
    // With room for 6 digits this gives 3 + (0 to 3), so 3 to 6. With room for fewer than 3, the
    // number takes all there is.
    const std::size_t count = most < 3 ? most : 3 + below(random, most - 2);
    std::vector<unsigned> digits(count);
    for (unsigned& d : digits) {
        d = static_cast<unsigned>(below(random, 10));
    }
    // The first digit is redrawn without zero in 70% of numbers, so a leading zero stays possible
    // but rare, in about 3%.
    if (!digits.empty() && chance(random, 0.7)) {
        digits[0] = 1 + static_cast<unsigned>(below(random, 9));
    }
    return digits;
}

// Puts nibbles into the field: two per byte in the decoding's order.
void putNibbles(std::uint8_t* p, std::size_t size, const std::vector<unsigned>& nibbles,
                bool lowFirst, unsigned pad) {
    // Digits 1, 2, 3 in two bytes with pad 0 become 21 03 low nibble first and 12 30 high nibble
    // first. Nibbles beyond the field's end are dropped.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned a = 2 * i < nibbles.size() ? nibbles[2 * i] : pad;
        const unsigned b = 2 * i + 1 < nibbles.size() ? nibbles[2 * i + 1] : pad;
        p[i] = static_cast<std::uint8_t>(lowFirst ? (b << 4 | a) : (a << 4 | b));
    }
}

// Packed digits as each decoding reads them: a digit 0 is code 10 where a zero nibble ends the
// number; an odd number of digits is filled out with F; the rest is zero or F bytes.
void writeDigits(const Field& field, std::uint8_t* p, Random& random, const FieldPlan& plan) {
    using enum Decoding;
    const double empty = 0.12;
    if (chance(random, empty)) {
        std::fill(p, p + field.size, plan.fillerPadding ? 0xFF : 0x00);
        return;
    }
    std::vector<unsigned> nibbles;
    const bool zeroIsDigit = field.decoding == BcdHighFirstE;
    for (unsigned d : numberDigits(random, field.size * std::size_t{2})) {
        // A zero nibble would end the number early, so digit 0 is written as 10. BcdHighFirstE
        // ends with nibble 14 instead and can keep a plain zero.
        nibbles.push_back(d == 0 && !zeroIsDigit ? 10 : d);
    }
    const bool lowFirst = field.decoding == BcdLowFirst || field.decoding == BcdLowFirstF;
    if (field.decoding == BcdHighFirstE) {
        // The end mark is added only if there is room; a number filling the whole field has none.
        // Digits 1, 0, 2 in three bytes give 10 2E EE, or 10 2E FF with filler padding.
        if (nibbles.size() < field.size * std::size_t{2}) {
            nibbles.push_back(14);
        }
        putNibbles(p, field.size, nibbles, false, plan.fillerPadding ? 15 : 14);
        return;
    }
    // The capacity is even, so an odd count always leaves room for this nibble. Digits 1, 3, 5 in
    // four bytes, high nibble first, become 13 5F 00 00, or 13 5F FF FF with filler padding.
    if (nibbles.size() % 2 == 1) {
        nibbles.push_back(15);
    }
    putNibbles(p, field.size, nibbles, lowFirst, plan.fillerPadding ? 15 : 0);
}

// A Lata word: 1 to 4 digits, least significant nibble first, the rest zero.
void writeNibbleWord(const Field& field, std::uint8_t* p, Random& random, bool networkOrder) {
    if (chance(random, 0.2)) {
        p[0] = p[1] = 0;
        return;
    }
    const std::size_t count = 1 + below(random, 4);
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each nibble is 1 to 10, with 10 for the digit 0, because a zero nibble ends the number.
        // Digits 1, 2, 3 build 0x0321, stored as 03 21 in big-endian order.
        value |= static_cast<std::uint16_t>((1 + below(random, 10)) << (4 * i));
    }
    writeUnsigned(p, 2, value, bigEndian(field, networkOrder));
}

// The file's calls: moments in the year before today, rising through the file.
struct Clock {
    std::int64_t now = 0;  // seconds since 1970
    // Adds 0 to 899 seconds, so neighbouring records may share a time but never go back.
    void next(Random& random) { now += static_cast<std::int64_t>(below(random, 900)); }
};

void writeTime(const Field& field, std::uint8_t* p, Random& random, const Clock& clock,
               bool networkOrder) {
    using enum Decoding;
    const bool unset = chance(random, 0.1);
    // Each time field draws its own delay of 0 to 599 seconds, so the times within one record lie
    // close together but in no fixed order.
    const std::int64_t later = clock.now + static_cast<std::int64_t>(below(random, 600));
    if (field.decoding == Time2000Ms) {
        // 10957 is the number of days from 1970 to 2000 (30 × 365 + 7 leap days), which moves the
        // count to the format's own first day. The 8766 below does the same for 1994 (24 × 365 +
        // 6).
        const std::int64_t seconds = later - std::int64_t{10957} * 86400;
        // About 3 in 10 unset times are all FF bytes, the others zero. The hundredths are drawn
        // even then, so a reader must recognise an unset time by its first four bytes.
        const bool filler = unset && chance(random, 0.3);
        writeUnsigned(p, 4, unset ? (filler ? 0xFFFFFFFF : 0) : static_cast<std::uint64_t>(seconds),
                      bigEndian(field, networkOrder));
        p[4] = static_cast<std::uint8_t>(below(random, 100));
    } else if (field.decoding == Time1994) {
        const std::int64_t seconds = later - std::int64_t{8766} * 86400;
        writeUnsigned(p, field.size, unset ? 0 : static_cast<std::uint64_t>(seconds),
                      bigEndian(field, networkOrder));
    } else if (field.decoding == AmaStartTime) {
        const CivilDate date = civilFromDays(later / 86400);
        // The seconds of the day are split into hour, minute and second: 86,399 gives 23, 59, 59.
        // The year is not stored.
        const std::int64_t inDay = later % 86400;
        const std::uint8_t bytes[5] = {
            static_cast<std::uint8_t>(date.month), static_cast<std::uint8_t>(date.day),
            static_cast<std::uint8_t>(inDay / 3600), static_cast<std::uint8_t>(inDay / 60 % 60),
            static_cast<std::uint8_t>(inDay % 60)};
        std::copy(bytes, bytes + 5, p);
    }
}

// The largest value that fits both the field's bytes and its mask: two bytes allow 65,535, and a
// mask of 0x0F brings that down to 15.
std::uint64_t fieldRange(const Field& field) {
    const std::uint64_t bytes =
        field.size >= 8 ? ~std::uint64_t{0}
                        : (std::uint64_t{1} << (8 * std::min<std::size_t>(field.size, 7))) - 1;
    return std::min<std::uint64_t>(bytes, field.mask >> 0);
}

// A number field's value for this record.
std::uint64_t numberValue(const Field& field, Random& random, FieldPlan& plan) {
    const std::uint64_t range = fieldRange(field);
    switch (plan.style) {
        case Style::Zero:
            return 0;
        case Style::Constant:
            // The range serves as a bit mask here, so a constant too large for its field is cut,
            // not refused: 300 in one byte becomes 300 & 255 = 44.
            return plan.constant & range;
        case Style::Small:
            return below(random, std::min<std::uint64_t>(range + 1, 1000));
        case Style::Wide:
            return below(random, range) + 1;
        case Style::Rising:
            // The plan is passed by reference so that this step lasts to the next record. A
            // counter past its range starts over: in one byte, 255 is followed by 0.
            return plan.constant++ & range;
    }
    return 0;
}

// Writes the value's bits under the field's mask, leaving the other bits of shared bytes.
void writeMasked(const Field& field, std::uint8_t* p, std::uint64_t value, bool networkOrder) {
    const bool big = bigEndian(field, networkOrder);
    const std::size_t size = std::min<std::size_t>(field.size, 4);
    std::uint64_t old = 0;
    // The old bytes are gathered in the same order writeUnsigned puts them back, so bits outside
    // the mask return to their places. At most four bytes are read and written.
    for (std::size_t i = 0; i < size; ++i) {
        old |= std::uint64_t{p[i]} << (8 * (big ? size - 1 - i : i));
    }
    const std::uint64_t mask = std::uint64_t{field.mask} << field.shift;
    // With mask 0x0F and shift 4, writing 0xA over 0x03 gives 0xA3: the low nibble, which may
    // belong to another field, is kept.
    const std::uint64_t merged = (old & ~mask) | ((value << field.shift) & mask);
    writeUnsigned(p, size, merged, big);
}

void writeText(const Field& field, std::uint8_t* p, Random& random, bool zeroEnded) {
    // A zero-ended field of two or more bytes holds one back, so its text always has a zero after
    // it; other text may fill the field to its last byte.
    const std::size_t room = zeroEnded ? field.size - 1 : field.size;
    const std::size_t length = chance(random, 0.15) ? 0 : 1 + below(random, room);
    const bool digits = chance(random, 0.7);
    for (std::size_t i = 0; i < field.size; ++i) {
        if (i < length) {
            p[i] = static_cast<std::uint8_t>(digits ? '0' + below(random, 10)
                                                    : 'A' + below(random, 26));
        } else {
            p[i] = zeroEnded ? 0 : ' ';
        }
    }
}

// Fills records of one layout. The plans are drawn once in the constructor, so a field behaves
// alike through the file, and plans_ runs parallel to the layout's fields. The layout and the
// generator are held by reference and must outlive the maker.
class RecordMaker {
  public:
    RecordMaker(const Layout& layout, bool networkOrder, Random& random)
        : layout_(layout),
          networkOrder_(networkOrder),
          random_(random),
          plans_(layout.fields().size()) {
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            plans_[i] = planFor(layout.fields()[i]);
        }
    }

    // Fills `record` (the layout's bytes) for the kind in the high nibble of `kindByte`.
    void fill(std::uint8_t* record, std::size_t size, std::uint8_t kindByte, const Clock& clock) {
        const std::span<const Field> fields = layout_.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& field = fields[i];
            // Skips fields that this kind of record does not have and those that would run past
            // its end, so their bytes stay as the caller left them. The offset is widened before
            // the addition so that the sum is made in size_t.
            if (!(field.kinds & kind(kindByte & 0xF0)) ||
                std::size_t{field.offset} + field.size > size) {
                continue;
            }
            writeField(field, plans_[i], record + field.offset, clock);
        }
    }

  private:
    FieldPlan planFor(const Field& field) {
        FieldPlan plan;
        plan.fillerPadding = chance(random_, 0.4);
        const double roll = std::uniform_real_distribution<double>(0, 1)(random_);
        // Sequence and serial numbers always rise, whatever the roll. Other fields come out as 30%
        // zero, 25% constant, 35% small and 10% wide.
        if (titleHas(field.title, "seq") || titleHas(field.title, "serial")) {
            plan.style = Style::Rising;
            plan.constant = below(random_, 100000);
        } else if (roll < 0.3) {
            plan.style = Style::Zero;
        } else if (roll < 0.55) {
            plan.style = Style::Constant;
            plan.constant = 1 + below(random_, 300);
        } else if (roll < 0.9) {
            plan.style = Style::Small;
        } else {
            plan.style = Style::Wide;
        }
        return plan;
    }

    void writeField(const Field& field, FieldPlan& plan, std::uint8_t* p, const Clock& clock) {
        using enum Decoding;
        switch (field.decoding) {
            case BcdHighFirst:
            case BcdLowFirst:
            case BcdLowFirstF:
            case BcdHighFirstE:
                return writeDigits(field, p, random_, plan);
            case NibbleWord:
                return writeNibbleWord(field, p, random_, networkOrder_);
            case Time2000Ms:
            case Time1994:
            case AmaStartTime:
                return writeTime(field, p, random_, clock, networkOrder_);
            case AmaDuration: {
                // Attempts that were never answered last no time at all.
                const std::uint64_t seconds = chance(random_, 0.25) ? 0 : below(random_, 4000);
                // 3,725 seconds are stored as 62 whole minutes in two bytes and 5 seconds in the
                // third. Only the minutes word depends on the byte order.
                writeUnsigned(p, 2, seconds / 60, bigEndian(field, networkOrder_));
                p[2] = static_cast<std::uint8_t>(seconds % 60);
                return;
            }
            case ThreeDecimals:
                p[0] = static_cast<std::uint8_t>(below(random_, 24));
                p[1] = static_cast<std::uint8_t>(below(random_, 60));
                p[2] = static_cast<std::uint8_t>(below(random_, 60));
                return;
            case LowNibbles:
                for (std::size_t i = 0; i < field.size; ++i) {
                    // The digit sits in the low nibble; the high one gets 0 to 3 at random, so a
                    // reader that fails to ignore it shows wrong digits.
                    p[i] = static_cast<std::uint8_t>(below(random_, 4) << 4 | below(random_, 10));
                }
                return;
            case Digit:
                // Codes run from 0 to 12, the range the field check accepts. They go through the
                // mask because the code may share its byte with other fields.
                return writeMasked(field, p, below(random_, 13), networkOrder_);
            case CallType:
                // The top three bits take any value and the low five only 0 to 15, which leaves
                // bit 4 clear: 1 and 1 give 0x21.
                p[0] = static_cast<std::uint8_t>(below(random_, 8) << 5 | below(random_, 16));
                return;
            case FieldText:
                return writeText(field, p, random_, false);
            case ZeroText:
                return writeText(field, p, random_, true);
            case Empty:
                return;
            case Decimal:
            case SignedDecimal:
            case Decimal32:
            case Hex0x:
            case Hex: {
                // Drawn before the title is looked at, so a rising counter also moves on when the
                // value is replaced by a duration.
                std::uint64_t value = numberValue(field, random_, plan);
                if (titleHas(field.title, "dur") && plan.style != Style::Zero) {
                    value = chance(random_, 0.25) ? 0 : below(random_, 3600);  // seconds
                }
                return writeMasked(field, p, value, networkOrder_);
            }
            default:
                // Bytes shown as they are: reserved (zero) or anything.
                for (std::size_t i = 0; i < field.size; ++i) {
                    // Any style but Zero gives fresh random bytes in each record; a Constant plan
                    // does not repeat its bytes here.
                    p[i] = plan.style == Style::Zero
                               ? 0
                               : static_cast<std::uint8_t>(below(random_, 256));
                }
                return;
        }
    }

    const Layout& layout_;
    bool networkOrder_;
    Random& random_;
    std::vector<FieldPlan> plans_;
};

Clock startClock(const DecodeContext& context, Random& random) {
    Clock clock;
    const std::int64_t today = daysFromCivil(context.today);
    // Starts 1 to 330 days before the context's today, at a random second of that day, so the
    // file's dates follow the context and not the machine's clock.
    clock.now = (today - 1 - static_cast<std::int64_t>(below(random, 330))) * 86400 +
                static_cast<std::int64_t>(below(random, 86400));
    return clock;
}

// The text records: fields of text, then CR LF.
bool isTextEntry(const CatalogueEntry& entry) {
    // Judged by size alone: the layout needs less than the whole record, and the bytes left over
    // are where the line end goes.
    return entry.neededSize < entry.recordSize;
}

MadeFile makeFixedFile(const CatalogueEntry& entry, const FileShape& shape,
                       const DecodeContext& context, Random& random) {
    MadeFile made;
    made.bytes.resize(entry.headerSize);
    for (std::size_t i = 0; i < entry.headerSize; ++i) {
        made.bytes[i] = i < 16 ? static_cast<std::uint8_t>('A' + i) : 0;
    }
    RecordMaker maker(*entry.layout, shape.networkOrder, random);
    Clock clock = startClock(context, random);
    // The stray record is made like the others, as one more at the end, and then cut short.
    const int count = shape.records + (shape.strayPartialRecord ? 1 : 0);
    for (int r = 0; r < count; ++r) {
        ByteVector record(entry.recordSize, 0);
        maker.fill(record.data(), record.size(), 0, clock);
        clock.next(random);
        if (isTextEntry(entry)) {
            // Set after the fill, so the line end stands whatever the fields wrote there.
            record[entry.recordSize - 2] = '\r';
            record[entry.recordSize - 1] = '\n';
        }
        if (r == shape.records) {
            // Keeps at least one byte but fewer than the layout needs, so the remainder cannot
            // count as a record; it is not listed in made.records.
            record.resize(1 + below(random, entry.neededSize - 1));
        } else {
            // Taken before the record is appended, so the current size of the file is the record's
            // offset. Each layout byte comes from the same byte of the record, hence the plain 0,
            // 1, 2 mapping below.
            RecordPlace place{made.bytes.size(), record.size(), entry.layout, {}};
            for (std::size_t i = 0; i < record.size(); ++i) {
                place.fromRecord.push_back(static_cast<int>(i));
            }
            made.records.push_back(std::move(place));
        }
        made.bytes.insert(made.bytes.end(), record.begin(), record.end());
    }
    return made;
}

// One record kind of a block variant: its length in the block and how its bytes are laid into
// the area its layout reads.
struct Piece {
    // `size` bytes starting at `from` in the stored record belong at `to` in the layout's area.
    int from, size, to;
};
struct KindShape {
    std::uint8_t kind;
    int length;
    std::vector<Piece> pieces;
    int area;
};

std::vector<KindShape> kindShapes(std::string_view variant) {
    if (variant == "gb") {
        // For kind 0x10, bytes 0 to 73 stay in place and bytes 74 to 77 move to 151 to 154 of the
        // 171-byte area. In each row of these tables the piece sizes add up to the record's length
        // and no piece passes the end of its area.
        return {{0x10, 78, {{0, 74, 0}, {74, 4, 151}}, 171},
                {0x30, 160, {{0, 59, 0}, {59, 101, 70}}, 171},
                {0x40, 106, {{0, 102, 0}, {102, 4, 151}}, 171}};
    }
    if (variant == "zhejiang") {
        return {{0x10, 160, {{0, 160, 0}}, 171},
                {0x30, 160, {{0, 59, 0}, {59, 101, 70}}, 171},
                {0x40, 160, {{0, 160, 0}}, 171},
                {0x80, 160, {{0, 160, 0}}, 171}};
    }
    if (variant == "shenzhen") {
        return {{0x10, 106, {{0, 106, 0}}, 171},
                {0x40, 106, {{0, 106, 0}}, 171},
                {0x80, 106, {{0, 106, 0}}, 171}};
    }
    if (variant == "02isdn") {
        return {{0x10, 78, {{0, 78, 0}}, 171},
                {0x30, 160, {{0, 59, 0}, {59, 101, 70}}, 171},
                {0x40, 150, {{0, 150, 0}}, 150}};
    }
    // Any other variant name gets this table, so a misspelt name is not reported.
    return {{0x10, 118, {{0, 84, 0}, {84, 34, 171}}, 221},
            {0x30, 206, {{0, 65, 0}, {65, 141, 80}}, 221},
            {0x40, 150, {{0, 115, 0}, {115, 35, 170}}, 221},
            {0x60, 119, {{0, 119, 0}}, 221}};
}

constexpr std::size_t kBlock = 2048;
constexpr std::size_t kFirstRecord = 20;

MadeFile makeBlockFile(const CatalogueEntry& entry, const FileShape& shape,
                       const DecodeContext& context, Random& random) {
    // The entry must use a GbBlockFormat that knows each kind listed in its table, because the
    // results of this cast and of kindOf are used directly.
    const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks);
    const std::vector<KindShape> kinds = kindShapes(entry.blockVariant);
    // One kind all through, or a mix.
    const bool oneKind = chance(random, 0.5);
    const std::size_t fixedKind = below(random, kinds.size());
    std::vector<std::unique_ptr<RecordMaker>> makers;
    // One maker per kind, in the order of `kinds`, so that one index serves both lists.
    for (const KindShape& k : kinds) {
        makers.push_back(std::make_unique<RecordMaker>(*format->kindOf(k.kind)->area.layout,
                                                       shape.networkOrder, random));
    }
    Clock clock = startClock(context, random);
    MadeFile made;
    ByteVector block;
    // Starting at the end of a block makes the first record open one through the ordinary "does
    // not fit" branch; closeBlock then finds nothing to write.
    std::size_t p = kBlock;
    auto closeBlock = [&] {
        if (block.empty()) {
            return;
        }
        // Stores where the records end, big-endian in either byte order. It needs p before it is
        // reset: twelve records of 160 bytes end at 20 + 1,920 = 1,940, stored as 07 94, and the
        // remaining 108 bytes stay zero.
        writeUnsigned(block.data() + 13, 2, p, true);
        made.blocks.push_back(made.bytes.size());
        made.bytes.insert(made.bytes.end(), block.begin(), block.end());
        block.clear();
    };
    for (int r = 0; r < shape.records; ++r) {
        const std::size_t which = oneKind ? fixedKind : below(random, kinds.size());
        const KindShape& k = kinds[which];
        // Records never span blocks. 26 records of 78 bytes fill 20 to 2,048 exactly, and the 27th
        // starts a new block.
        if (p + static_cast<std::size_t>(k.length) > kBlock) {
            closeBlock();
            block.assign(kBlock, 0);
            for (std::size_t i = 0; i < 13; ++i) {
                block[i] = static_cast<std::uint8_t>(below(random, 256));
            }
            p = kFirstRecord;
        }
        ByteVector area(static_cast<std::size_t>(k.area), 0);
        // The kind is in the high nibble; the low one is random, so a reader has to mask it off.
        const std::uint8_t kindByte = static_cast<std::uint8_t>(k.kind | below(random, 16));
        makers[which]->fill(area.data(), area.size(), kindByte, clock);
        // Put back after the fill, since a field covering byte 0 may have overwritten the kind
        // that tells a reader how to take the record apart.
        area[0] = static_cast<std::uint8_t>(kindByte);
        clock.next(random);
        // The open block is not yet in made.bytes, so the record's offset is the size so far plus
        // its place in the block. Area bytes that no piece supplies keep -1.
        RecordPlace place{made.bytes.size() + p, static_cast<std::size_t>(k.length),
                          format->kindOf(k.kind)->area.layout, std::vector<int>(area.size(), -1)};
        for (const Piece& piece : k.pieces) {
            for (int i = 0; i < piece.size; ++i) {
                block[p + static_cast<std::size_t>(piece.from + i)] =
                    area[static_cast<std::size_t>(piece.to + i)];
                // The reverse of the copy above: for a "gb" record of kind 0x10, area byte 151
                // maps to record byte 74, while 74 to 150 stay at -1.
                place.fromRecord[static_cast<std::size_t>(piece.to + i)] = piece.from + i;
            }
        }
        made.records.push_back(std::move(place));
        p += static_cast<std::size_t>(k.length);
    }
    // The last block is still open after the loop and would be lost without this call. With no
    // records there is no block to write.
    closeBlock();
    if (shape.strayPartialRecord) {
        // 1 to 2,047 random bytes, always short of a whole block, and listed in neither
        // made.blocks nor made.records.
        const std::size_t stray = 1 + below(random, kBlock - 1);
        for (std::size_t i = 0; i < stray; ++i) {
            made.bytes.push_back(static_cast<std::uint8_t>(below(random, 256)));
        }
    }
    return made;
}

}  // namespace

MadeFile makeFile(const CatalogueEntry& entry, const FileShape& shape, const DecodeContext& context,
                  std::mt19937_64& random) {
    // Every framing other than Blocks takes the fixed-length path, which needs entry.layout to be
    // set; the block path takes its layouts from the format's kinds instead.
    return entry.framing == Framing::Blocks ? makeBlockFile(entry, shape, context, random)
                                            : makeFixedFile(entry, shape, context, random);
}

}  // namespace tallyscope::heldout
