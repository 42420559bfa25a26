#include "query/sort.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>

#include "query/column_kinds.h"
#include "query/condition.h"
#include "query/parallel_slices.h"
#include "query/record_cells.h"

namespace tallyscope {
namespace {

// A row's sort key is a string of 8-byte pieces, compared piece by piece: one piece for a
// number, and for a text 7 bytes of it plus a byte that says how many bytes were left (8 for
// "more follow"). All rows are first sorted by their first piece; rows still tied are sorted
// by their next piece, and so on, so a row's key is never held whole: 12 bytes a row while
// sorting, besides the 4 of the row list.
struct Entry {
    std::uint32_t high;
    std::uint32_t low;
    std::uint32_t position;  // in the row list as given, which makes the sort stable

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

constexpr std::size_t kTextPieceBytes = 7;
constexpr std::uint64_t kSliceEntries = 16384;
// Ranges at least this long are worked on by all threads together.
constexpr std::size_t kParallelRange = 1 << 18;
// Tied ranges up to this long are sorted on their whole keys at once.
constexpr std::size_t kWholeKeyRange = 4096;

// Where in the key string the pieces of a range of tied rows come from.
struct KeyPosition {
    std::size_t key = 0;
    std::size_t piece = 0;
};

struct KeyColumn {
    std::size_t column;
    bool descending;
    bool numeric;
};

std::uint64_t numberPiece(std::string_view cell) {
    const std::optional<std::int64_t> number = cellNumber(cell);
    if (!number) {
        return 0;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(*number) ^ (std::uint64_t{1} << 63);
    return std::max<std::uint64_t>(bits, 1);  // 0 is for cells that hold no number
}

std::uint64_t textPiece(std::string_view cell, std::size_t piece) {
    const std::size_t start = piece * kTextPieceBytes;
    const std::size_t left = start < cell.size() ? cell.size() - start : 0;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kTextPieceBytes; ++i) {
        bits <<= 8;
        if (i < left) {
            bits |= static_cast<std::uint8_t>(cell[start + i]);
        }
    }
    return bits << 8 | std::min<std::size_t>(left, kTextPieceBytes + 1);
}

class Sorter {
  public:
    Sorter(const RecordIndex& index, const DecodeContext& context, std::vector<KeyColumn> keys,
           const RowList& rows, Progress* progress, unsigned threads)
        : index_(index),
          context_(context),
          keys_(std::move(keys)),
          rows_(rows),
          progress_(progress),
          threads_(workerCount(threads)) {}

    void sort(std::vector<Entry>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].position = static_cast<std::uint32_t>(i);
        }
        refine(entries.data(), entries.data() + entries.size(), KeyPosition{});
    }

  private:
    std::uint64_t pieceOf(std::string_view cell, KeyPosition at) const {
        const KeyColumn& key = keys_[at.key];
        const std::uint64_t bits = key.numeric ? numberPiece(cell) : textPiece(cell, at.piece);
        return key.descending ? ~bits : bits;
    }
    // The key position after the piece `bits` at `at`; false when the key string ends there.
    bool nextPosition(std::uint64_t bits, KeyPosition at, KeyPosition& next) const {
        const KeyColumn& key = keys_[at.key];
        const std::uint64_t plain = key.descending ? ~bits : bits;
        if (!key.numeric && (plain & 0xFF) > kTextPieceBytes) {
            next = {at.key, at.piece + 1};
            return true;
        }
        next = {at.key + 1, 0};
        return next.key < keys_.size();
    }

    // Sets the piece at `at` of every entry of [first, last), reading the records in the
    // order of the entries (ascending positions within a tied range).
    void setPieces(Entry* first, Entry* last, KeyPosition at, RecordCells& cells,
                   RowList& scratch) const {
        scratch.resize(static_cast<std::size_t>(last - first));
        for (std::size_t i = 0; i < scratch.size(); ++i) {
            scratch[i] = rows_[first[i].position];
        }
        const std::size_t column = keys_[at.key].column;
        for (std::size_t i = 0; i < scratch.size(); ++i) {
            cells.load(scratch, i);
            first[i].setPiece(pieceOf(cells.cell(column), at));
        }
    }

    void refine(Entry* first, Entry* last, KeyPosition at) {
        const auto size = static_cast<std::size_t>(last - first);
        if (size < kParallelRange || threads_ == 1) {
            RecordCells cells(index_, context_);
            BytesReported reported;
            RowList scratch;
            refineAlone(first, last, at, cells, reported, scratch);
            return;
        }
        runSlices(size, kSliceEntries, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    scratch = RowList()](std::uint64_t, std::uint64_t begin,
                                         std::uint64_t end) mutable {
                setPieces(first + begin, first + end, at, cells, scratch);
                reported.report(cells, progress_);
            };
        });
        sortInParallel(first, last, threads_);
        resolveTies(first, last, at);
    }

    // Sorts further every run of equal pieces in [first, last), which is sorted by pieces.
    void resolveTies(Entry* first, Entry* last, KeyPosition at) {
        // Cut into parts at run starts, so that no run spans two parts.
        const auto size = static_cast<std::size_t>(last - first);
        const std::size_t parts = std::max<std::size_t>(1, threads_ * 8);
        std::vector<Entry*> cuts{first};
        for (std::size_t p = 1; p < parts; ++p) {
            Entry* cut = std::max(cuts.back(), first + size * p / parts);
            while (cut != first && cut != last && cut->piece() == (cut - 1)->piece()) {
                ++cut;
            }
            cuts.push_back(cut);
        }
        cuts.push_back(last);
        std::vector<std::vector<std::pair<Entry*, Entry*>>> large(cuts.size() - 1);
        runSlices(cuts.size() - 1, 1, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    scratch = RowList()](std::uint64_t part, std::uint64_t,
                                         std::uint64_t) mutable {
                forEachTie(cuts[part], cuts[part + 1], at, [&](Entry* b, Entry* e, KeyPosition n) {
                    if (static_cast<std::size_t>(e - b) >= kParallelRange) {
                        large[part].emplace_back(b, e);  // done by all threads, below
                    } else {
                        refineAlone(b, e, n, cells, reported, scratch);
                    }
                });
                reported.report(cells, progress_);
            };
        });
        for (const auto& ranges : large) {
            for (const auto& [b, e] : ranges) {
                KeyPosition next;
                nextPosition(b->piece(), at, next);
                refine(b, e, next);
            }
        }
    }

    // Calls tie(begin, end, next) for every run of two or more equal pieces whose key string
    // goes on, with the position of the next piece.
    template <typename Tie>
    void forEachTie(Entry* first, Entry* last, KeyPosition at, Tie tie) const {
        for (Entry* b = first; b != last;) {
            Entry* e = b + 1;
            while (e != last && e->piece() == b->piece()) {
                ++e;
            }
            KeyPosition next;
            if (e - b > 1 && nextPosition(b->piece(), at, next)) {
                tie(b, e, next);
            }
            b = e;
        }
    }

    // The pieces from `at` to the end of the key string, one after the other, for rows whose
    // earlier pieces are all alike.
    void appendRestOfKey(RecordCells& cells, KeyPosition at, std::string& out) const {
        for (KeyPosition p = at; p.key < keys_.size();) {
            const std::string_view cell = cells.cell(keys_[p.key].column);
            std::uint64_t bits;
            do {
                bits = pieceOf(cell, p);
                for (int shift = 56; shift >= 0; shift -= 8) {
                    out.push_back(static_cast<char>(bits >> shift));
                }
                if (!nextPosition(bits, p, p)) {
                    return;
                }
            } while (p.piece > 0);
        }
    }

    // A small range is sorted on whole keys at once: each record is read once, not once a
    // piece.
    void sortOnWholeKeys(Entry* first, Entry* last, KeyPosition at, RecordCells& cells,
                         RowList& scratch) const {
        const auto size = static_cast<std::size_t>(last - first);
        scratch.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            scratch[i] = rows_[first[i].position];
        }
        std::vector<std::pair<std::string, Entry>> keyed(size);
        for (std::size_t i = 0; i < size; ++i) {
            cells.load(scratch, i);
            appendRestOfKey(cells, at, keyed[i].first);
            keyed[i].second = first[i];
        }
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            const int order = a.first.compare(b.first);
            return order != 0 ? order < 0 : a.second.position < b.second.position;
        });
        for (std::size_t i = 0; i < size; ++i) {
            first[i] = keyed[i].second;
        }
    }

    void refineAlone(Entry* first, Entry* last, KeyPosition at, RecordCells& cells,
                     BytesReported& reported, RowList& scratch) {
        if (progress_ && progress_->cancelled()) {
            throw Cancelled();
        }
        if (static_cast<std::size_t>(last - first) <= kWholeKeyRange) {
            sortOnWholeKeys(first, last, at, cells, scratch);
            reported.report(cells, progress_);
            return;
        }
        setPieces(first, last, at, cells, scratch);
        std::sort(first, last);
        forEachTie(first, last, at, [&](Entry* b, Entry* e, KeyPosition next) {
            refineAlone(b, e, next, cells, reported, scratch);
        });
        reported.report(cells, progress_);
    }

    // Quicksort whose halves run on their own threads down to one part per thread.
    static void sortInParallel(Entry* first, Entry* last, unsigned threads) {
        const auto size = static_cast<std::size_t>(last - first);
        if (threads <= 1 || size < kParallelRange) {
            std::sort(first, last);
            return;
        }
        // The median of a spread sample as the pivot keeps the halves close to even.
        constexpr std::size_t kSample = 63;
        std::array<Entry, kSample> sample;
        for (std::size_t i = 0; i < kSample; ++i) {
            sample[i] = first[size * i / kSample + size / (2 * kSample)];
        }
        std::nth_element(sample.begin(), sample.begin() + kSample / 2, sample.end());
        const Entry pivot = sample[kSample / 2];
        Entry* middle = std::partition(first, last, [&](const Entry& e) { return e < pivot; });
        std::thread left([=] { sortInParallel(first, middle, threads / 2); });
        sortInParallel(middle, last, threads - threads / 2);
        left.join();
    }

    const RecordIndex& index_;
    DecodeContext context_;
    std::vector<KeyColumn> keys_;
    const RowList& rows_;
    Progress* progress_;
    unsigned threads_;
};

}  // namespace

void sortRows(const RecordIndex& index, const DecodeContext& context, std::span<const SortKey> keys,
              RowList& rows, Progress* progress, unsigned threads) {
    checkRowNumbers(index);
    std::vector<KeyColumn> columns;
    for (const SortKey& key : keys) {
        if (key.column >= index.entry().columnCount()) {
            throw std::invalid_argument("no column " + std::to_string(key.column + 1));
        }
        columns.push_back({key.column, key.descending, isDecimalColumn(index.entry(), key.column)});
    }
    if (columns.empty() || rows.size() < 2) {
        return;
    }
    std::vector<Entry> entries(rows.size());
    Sorter(index, context, std::move(columns), rows, progress, threads).sort(entries);
    // The sorted row numbers go into the pieces' place first, so that the old list and the new
    // one are never held side by side.
    for (Entry& entry : entries) {
        entry.high = rows[entry.position];
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows[i] = entries[i].high;
    }
}

}  // namespace tallyscope
