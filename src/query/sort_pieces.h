// The pieces sort keys are made of: 8 bytes each, compared as unsigned numbers, for numbers and
// for texts; and the parallel sort of the entries that hold them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "query/condition.h"

namespace tallyscope::sorting {

// A row's sort key is a string of 8-byte pieces, compared piece by piece: one piece for a
// number, and for a text 60 bits of its code (below) and a nibble that says how many of the
// piece's 15 code nibbles are used (15: the piece is full, more may follow). All rows are
// sorted by their first piece; the rows of each run of equal pieces are then sorted by their
// next piece, and so on. The first pieces of each row's key are made in one pass over the
// records; later ones, which few keys reach, in a pass over the rows still tied.
struct Entry {
    std::uint32_t high;
    std::uint32_t low;
    std::uint32_t position;  // in the rows as given, which makes the sort stable

    std::uint64_t piece() const { return std::uint64_t{high} << 32 | low; }
    void setPiece(std::uint64_t bits) {
        high = static_cast<std::uint32_t>(bits >> 32);
        low = static_cast<std::uint32_t>(bits);
    }
    bool operator<(const Entry& other) const {
        const std::uint64_t a = piece();
        const std::uint64_t b = other.piece();
        return a != b ? a < b : position < other.position;
    }
};
static_assert(sizeof(Entry) == 12);

inline constexpr std::uint32_t kPieceNibbles = 15;
// Runs at least this long are sorted by all threads together.
inline constexpr std::size_t kParallelRun = 1 << 18;

inline std::uint64_t numberPiece(std::string_view cell) {
    const std::optional<std::int64_t> number = cellNumber(cell);
    if (!number) {
        return 0;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(*number) ^ (std::uint64_t{1} << 63);
    return std::max<std::uint64_t>(bits, 1);  // 0 is for cells that hold no number
}

// A text as a string of nibbles that sorts as its bytes do: the bytes dates, times and numbers
// are made of take one nibble, the others three (an escape nibble and the byte). Each code is
// below the codes of the bytes above it, so comparing codes compares the bytes.
class TextCode {
  public:
    explicit TextCode(std::string_view cell) : cell_(cell) {}

    // Piece `piece` of the code: 15 nibbles, then the count of those used.
    std::uint64_t piece(std::uint32_t piece) {
        const std::uint64_t skip = std::uint64_t{piece} * kPieceNibbles;
        while (emitted_ < skip && next()) {
            ++emitted_;
        }
        std::uint64_t bits = 0;
        std::uint32_t used = 0;
        while (used < kPieceNibbles && emitted_ == skip + used && next()) {
            bits = bits << 4 | nibble_;
            ++used;
            ++emitted_;
        }
        bits <<= 4 * (kPieceNibbles - used);
        return bits << 4 | used;
    }

  private:
    // The next nibble into `nibble_`; false at the end of the text.
    bool next() {
        if (pending_ > 0) {
            nibble_ = pending_ == 2 ? escaped_ >> 4 : escaped_ & 15;
            --pending_;
            return true;
        }
        if (at_ >= cell_.size()) {
            return false;
        }
        const auto byte = static_cast<std::uint8_t>(cell_[at_++]);
        nibble_ = kCodes[byte];
        if (nibble_ == kLowEscape || nibble_ == kHighEscape) {
            escaped_ = byte;
            pending_ = 2;
        }
        return true;
    }

    static constexpr std::uint8_t kLowEscape = 0;    // bytes below '-'
    static constexpr std::uint8_t kHighEscape = 15;  // bytes above ':'
    static constexpr std::array<std::uint8_t, 256> kCodes = [] {
        std::array<std::uint8_t, 256> codes{};
        for (int b = 0; b < 256; ++b) {
            codes[static_cast<std::size_t>(b)] = b < '-'   ? kLowEscape
                                                 : b > ':' ? kHighEscape
                                                           : static_cast<std::uint8_t>(b - '-' + 1);
        }
        return codes;  // '-' 1, '.' 2, '/' 3, '0' to '9' 4 to 13, ':' 14
    }();

    std::string_view cell_;
    std::size_t at_ = 0;
    std::uint64_t emitted_ = 0;
    std::uint8_t nibble_ = 0;
    std::uint8_t escaped_ = 0;
    int pending_ = 0;
};

// Quicksort whose halves run on their own threads, down to one part per thread.
void sortInParallel(Entry* first, Entry* last, unsigned threads);

}  // namespace tallyscope::sorting
