/*
 * Appends the text of binary record fields to a cell, after whatever it already holds. Most
 * functions check or limit the field's size, then have appendWritten run a writer from
 * field_writers.h on a plain pointer, with a template argument that must cover everything the
 * writer stores. Fields of fixed width append nothing when too short, while byte runs stop at the
 * field's end. Digit and hex runs go through formatChunked, so their length is not bound by that
 * room.
 */
#include "formatters/formatters.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formatters/cell_text.h"
#include "formatters/civil_time.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

inline std::size_t limit(Bytes field, std::size_t n) {
    return std::min(field.size(), n);
}

// 24 years of 365 days and the six leap days from 1972 to 1992.
constexpr std::int64_t kDays1970To1994 = 8766;

}  // namespace

std::string_view DigitChar(unsigned code) {
    static constexpr std::string_view kTexts[] = {"0", "1", "2", "3", "4", "5", "6",
                                                  "7", "8", "9", "0", "*", "#"};
    // Code 10 is a second "0", as in kDigitChars; 13 and above give an empty view.
    return code < 13 ? kTexts[code] : std::string_view{};
}

void FormatCallType(std::uint8_t b, CellText& out) {
    // Two hex digits and the fixed 40-byte copy of the name, however short it is: 0x21 gives
    // "21(Local City Call)".
    appendWritten<42>(out, [b](char* p) { return writeCallType(b, p); });
}

void FormatChargeFlags(std::uint8_t b, CellText& out) {
    appendWritten<17>(out, [b](char* p) { return writeChargeFlags(b, p); });
}

void FormatBits8(std::uint8_t b, CellText& out) {
    appendWritten<8>(out, [b](char* p) { return writeBits8(b, p); });
}

void FormatNibbleWord(Bytes field, bool networkOrder, CellText& out) {
    if (field.size() < 2) {
        return;
    }
    // The byte order decides which digits come first: the value 0x0321 gives "123", its lowest
    // nibble leading and the zero nibble ending it.
    const unsigned value = readU16(field.data(), Order::Switch, networkOrder);
    appendWritten<4>(out, [value](char* p) { return writeNibbleWord(value, p); });
}

void FormatTime2000Ms(Bytes field, bool networkOrder, CellText& out) {
    // Four bytes of seconds and one of hundredths. networkOrder also makes the seconds signed, and
    // zero seconds append nothing whatever the fifth byte holds.
    if (field.size() < 5) {
        return;
    }
    const std::uint8_t* bytes = field.data();
    appendWritten<kDateTimeRoom + 5>(
        out, [bytes, networkOrder](char* p) { return writeTime2000Ms(bytes, networkOrder, p); });
}

void FormatTime1994(std::uint32_t seconds, CellText& out) {
    if (seconds == 0) {
        return;
    }
    // Added in 64 bits, since the sum can pass the 32-bit range; 1 gives "1994-01-01 00:00:01".
    appendDateTime(out, kDays1970To1994 * 86400 + std::int64_t{seconds});
}

namespace {

void appendJoinedBytes(Bytes field, std::size_t count, char separator, CellText& out) {
    const std::uint8_t* bytes = field.data();
    const std::size_t n = limit(field, count);
    // Room for four bytes of three digits and a separator each, so `count` must not exceed 4.
    appendWritten<4 * 4>(
        out, [bytes, n, separator](char* p) { return writeJoinedBytes(bytes, n, separator, p); });
}

}  // namespace

void FormatTriple(Bytes field, CellText& out) {
    appendJoinedBytes(field, 3, '-', out);
}

void FormatIPv4(Bytes field, CellText& out) {
    appendJoinedBytes(field, 4, '.', out);
}

void FormatInt64(Bytes field, CellText& out) {
    if (field.size() < 8) {
        return;
    }
    const std::uint8_t* bytes = field.data();
    // The high half comes first although each half is little-endian: 1 in byte 0 means 4294967296,
    // 1 in byte 4 means 1.
    appendWritten<24>(out, [bytes](char* p) { return writeInt64(bytes, p); });
}

void TrimTrailingZeroPairs(CellText& out, std::size_t from) {
    // The size test comes first to keep both indexes valid and text before `from` untouched. Zeros
    // go only in pairs: "12000" becomes "120".
    while (out.size() >= from + 2 && out[out.size() - 1] == '0' && out[out.size() - 2] == '0') {
        out.resize(out.size() - 2);
    }
}

void FormatLowNibbles(Bytes field, std::size_t n, CellText& out) {
    for (std::size_t i = 0; i < limit(field, n); ++i) {
        // Nibbles 10 to 15 take two digits, so 0x3C gives "12".
        appendSmallDecimal(out, field[i] & 0xFu);
    }
}

namespace {

// The digit and hex formatters write through a plain pointer (appendWritten), so the loops stay
// tight. Fields are taken in chunks of kChunk bytes so the room asked for is bounded.
constexpr std::size_t kChunk = 32;

// `write(bytes, count, p)` writes the text of up to kChunk bytes at p and returns where it
// stopped and whether to go on.
template <typename WriteChunk>
void formatChunked(Bytes field, std::size_t n, CellText& out, WriteChunk write) {
    const std::uint8_t* bytes = field.data();
    const std::size_t count = limit(field, n);
    // Carries the writer's stop from one chunk to the next; without it, digits after an end mark
    // would be appended from the following chunk.
    bool more = true;
    for (std::size_t first = 0; first < count && more; first += kChunk) {
        const std::size_t length = std::min(count - first, kChunk);
        // Two characters per byte is the most a writer may store. A run of 70 bytes is written as
        // 32, 32 and 6.
        appendWritten<kChunk * 2>(out, [bytes, first, length, write, &more](char* p) {
            const auto [end, goOn] = write(bytes + first, length, p);
            more = goOn;
            return end;
        });
    }
}

}  // namespace

void FormatHexBytes(Bytes field, std::size_t n, CellText& out) {
    formatChunked(field, n, out, [](const std::uint8_t* bytes, std::size_t count, char* p) {
        return std::pair{writeHexBytes(bytes, count, p), true};
    });
}

void FormatHexBytes0x(Bytes field, std::size_t n, CellText& out) {
    // Written even when the field is empty.
    out.append("0x");
    FormatHexBytes(field, n, out);
}

namespace {

template <Packing P>
void formatPacked(Bytes field, std::size_t n, CellText& out) {
    formatChunked(field, n, out, [](const std::uint8_t* bytes, std::size_t count, char* p) {
        const PackedText text = writePackedDigits<P>(bytes, count, p);
        return std::pair{text.end, !text.ended};
    });
}

}  // namespace

void FormatBcdHighFirst(Bytes field, std::size_t n, CellText& out) {
    // A zero nibble drops its whole byte: 0x12 0x30 gives "12", without the 3.
    formatPacked<Packing::HighFirst>(field, n, out);
}

void FormatBcdLowFirst(Bytes field, std::size_t n, CellText& out) {
    // Here a digit before the zero nibble is kept: 0x21 0x03 gives "123". A zero digit has to be
    // stored as 10.
    formatPacked<Packing::LowFirst>(field, n, out);
}

void FormatBcdLowFirstF(Bytes field, std::size_t n, CellText& out) {
    // 0xF ends the string as well, so 0x21 0xF3 gives "123"; under LowFirst it is skipped and
    // reading goes on.
    formatPacked<Packing::LowFirstF>(field, n, out);
}

void FormatBcdHighFirstE(Bytes field, std::size_t n, CellText& out) {
    // Zero is an ordinary digit here and only 0xE ends the string: 0x10 0x2E gives "102".
    formatPacked<Packing::HighFirstE>(field, n, out);
}

}  // namespace tallyscope
