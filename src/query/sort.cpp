#include "query/sort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "query/column_kinds.h"
#include "query/condition.h"
#include "query/parallel_slices.h"
#include "query/record_cells.h"
#include "query/sort_pieces.h"

namespace tallyscope {
namespace {

using namespace sorting;

// Pieces made in the first pass besides the one held in the entry.
constexpr std::size_t kStoredPieces = 2;
constexpr std::uint64_t kSliceRows = 16384;
// Once this few rows are still tied, each run is sorted on its whole keys at once, its records
// read one by one.
constexpr std::uint64_t kFewTiedRows = 1 << 16;
constexpr std::uint32_t kNotTied = std::numeric_limits<std::uint32_t>::max();

// Where in the key string the next pieces of a run of tied rows come from.
struct KeyPosition {
    std::uint32_t key = 0;
    std::uint32_t piece = 0;
};

// A run of entries tied on every piece so far: `depth` pieces of their key strings.
struct Run {
    std::uint32_t begin;
    std::uint32_t end;
    KeyPosition next;
    std::uint32_t depth;
};

struct KeyColumn {
    std::size_t column;
    bool descending;
    bool numeric;
};

class Sorter {
  public:
    Sorter(const RecordIndex& index, const DecodeContext& context, std::vector<KeyColumn> keys,
           RowSelection rows, Progress* progress, unsigned threads)
        : index_(index),
          context_(context),
          keys_(std::move(keys)),
          rows_(rows),
          progress_(progress),
          threads_(workerCount(threads)),
          stored_(storedPieces()) {}

    std::vector<Entry> sort() {
        const std::uint64_t count = rows_.size();
        std::vector<Entry> entries(count);
        storedPieces_.assign(count * stored_, 0);
        // The first pieces, in one pass in the order of the rows.
        runSlices(count, kSliceRows, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    scratch = RowList()](std::uint64_t, std::uint64_t begin,
                                         std::uint64_t end) mutable {
                const std::span<const RowNumber> rows = rows_.slice(begin, end, scratch);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    cells.load(rows, i);
                    Entry& entry = entries[begin + i];
                    entry.position = static_cast<std::uint32_t>(begin + i);
                    storeFirstPieces(cells, entry, storedPieces_.data() + (begin + i) * stored_);
                }
                reported.report(cells, progress_);
            };
        });
        sortInParallel(entries.data(), entries.data() + count, threads_);
        std::vector<Run> runs =
            tiedRuns(entries, {Run{0, static_cast<std::uint32_t>(count), {}, 0}});
        std::vector<std::uint32_t> tiedEntry;  // by position: the entry of a tied row
        while (!runs.empty()) {
            if (runs.front().depth <= stored_) {
                takeStoredPieces(entries, runs);
            } else if (tiedRows(runs) <= kFewTiedRows) {
                sortOnWholeKeys(entries, runs);
                break;
            } else {
                if (tiedEntry.empty()) {
                    tiedEntry.assign(count, kNotTied);
                }
                readNextPieces(entries, runs, tiedEntry);
            }
            sortRuns(entries, runs);
            runs = tiedRuns(entries, runs);
        }
        return entries;
    }

  private:
    // A number key has one piece; a text key two for a time or a phone number, more for long
    // texts, which are rarer. A key string of one number needs none stored.
    std::size_t storedPieces() const {
        std::size_t pieces = 0;
        for (const KeyColumn& key : keys_) {
            pieces += key.numeric ? 1 : 2;
        }
        return std::min(kStoredPieces, pieces - 1);
    }

    // The entry's first piece, and the next `stored_` pieces of the key string (zero past its
    // end), which are then never read again.
    void storeFirstPieces(RecordCells& cells, Entry& entry, std::uint64_t* stored) const {
        KeyPosition at;
        std::optional<TextCode> code;
        for (std::size_t p = 0; p <= stored_; ++p) {
            const KeyColumn& key = keys_[at.key];
            if (at.piece == 0 && !key.numeric) {
                code.emplace(cells.cell(key.column));
            }
            const std::uint64_t bits =
                key.numeric ? numberPiece(cells.cell(key.column)) : code->piece(at.piece);
            const std::uint64_t piece = key.descending ? ~bits : bits;
            if (p == 0) {
                entry.setPiece(piece);
            } else {
                stored[p - 1] = piece;
            }
            if (!nextPosition(piece, at, at)) {
                return;
            }
        }
    }

    // The pieces of the runs' next depth, from those stored in the first pass.
    void takeStoredPieces(std::vector<Entry>& entries, const std::vector<Run>& runs) const {
        runSlices(runs.size(), 256, threads_, progress_, [&] {
            return [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t r = begin; r < end; ++r) {
                    const Run& run = runs[r];
                    for (std::uint32_t i = run.begin; i < run.end; ++i) {
                        Entry& entry = entries[i];
                        entry.setPiece(
                            storedPieces_[std::uint64_t{entry.position} * stored_ + run.depth - 1]);
                    }
                }
            };
        });
    }

    std::uint64_t pieceOf(std::string_view cell, KeyPosition at) const {
        const KeyColumn& key = keys_[at.key];
        const std::uint64_t bits = key.numeric ? numberPiece(cell) : TextCode(cell).piece(at.piece);
        return key.descending ? ~bits : bits;
    }
    // The key position after the piece `bits` at `at`; false when the key string ends there.
    bool nextPosition(std::uint64_t bits, KeyPosition at, KeyPosition& next) const {
        const KeyColumn& key = keys_[at.key];
        const std::uint64_t plain = key.descending ? ~bits : bits;
        if (!key.numeric && (plain & 15) == kPieceNibbles) {
            next = {at.key, at.piece + 1};
            return true;
        }
        next = {at.key + 1, 0};
        return next.key < keys_.size();
    }

    static std::uint64_t tiedRows(const std::vector<Run>& runs) {
        std::uint64_t rows = 0;
        for (const Run& run : runs) {
            rows += run.end - run.begin;
        }
        return rows;
    }

    // The runs of two or more equal pieces within `within` whose key strings go on.
    std::vector<Run> tiedRuns(const std::vector<Entry>& entries,
                              const std::vector<Run>& within) const {
        std::vector<Run> runs;
        for (const Run& outer : within) {
            for (std::uint32_t b = outer.begin; b < outer.end;) {
                std::uint32_t e = b + 1;
                while (e < outer.end && entries[e].piece() == entries[b].piece()) {
                    ++e;
                }
                KeyPosition next;
                if (e - b > 1 && nextPosition(entries[b].piece(), outer.next, next)) {
                    runs.push_back({b, e, next, outer.depth + 1});
                }
                b = e;
            }
        }
        return runs;
    }

    // The next piece of every tied row, read in one pass over the rows in their given order.
    // While it is read, a tied entry's piece holds the number of its run.
    void readNextPieces(std::vector<Entry>& entries, const std::vector<Run>& runs,
                        std::vector<std::uint32_t>& tiedEntry) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (std::uint32_t i = runs[r].begin; i < runs[r].end; ++i) {
                tiedEntry[entries[i].position] = i;
                entries[i].setPiece(r);
            }
        }
        runSlices(rows_.size(), kSliceRows, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    scratch = RowList(), tied = RowList(), at = std::vector<std::uint32_t>()](
                       std::uint64_t, std::uint64_t begin, std::uint64_t end) mutable {
                tied.clear();
                at.clear();
                for (std::uint64_t p = begin; p < end; ++p) {
                    if (tiedEntry[p] != kNotTied) {
                        tied.push_back(rows_[p]);
                        at.push_back(tiedEntry[p]);
                        tiedEntry[p] = kNotTied;  // ready for the next pass
                    }
                }
                for (std::size_t i = 0; i < tied.size(); ++i) {
                    cells.load(tied, i);
                    Entry& entry = entries[at[i]];
                    const KeyPosition next = runs[entry.piece()].next;
                    entry.setPiece(pieceOf(cells.cell(keys_[next.key].column), next));
                }
                reported.report(cells, progress_);
            };
        });
    }

    // Sorts each run; long runs with all threads, the others shared out among the threads.
    void sortRuns(std::vector<Entry>& entries, const std::vector<Run>& runs) const {
        std::vector<std::size_t> shortRuns;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].end - runs[r].begin >= kParallelRun) {
                sortInParallel(entries.data() + runs[r].begin, entries.data() + runs[r].end,
                               threads_);
            } else {
                shortRuns.push_back(r);
            }
        }
        runSlices(shortRuns.size(), 256, threads_, progress_, [&] {
            return [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t s = begin; s < end; ++s) {
                    const Run& run = runs[shortRuns[s]];
                    std::sort(entries.data() + run.begin, entries.data() + run.end);
                }
            };
        });
    }

    // The pieces from `at` to the end of the key string, one after the other.
    void appendRestOfKey(RecordCells& cells, KeyPosition at, std::string& out) const {
        for (KeyPosition p = at; p.key < keys_.size();) {
            const std::string_view cell = cells.cell(keys_[p.key].column);
            const std::uint32_t key = p.key;
            while (p.key == key) {
                const std::uint64_t bits = pieceOf(cell, p);
                for (int shift = 56; shift >= 0; shift -= 8) {
                    out.push_back(static_cast<char>(bits >> shift));
                }
                if (!nextPosition(bits, p, p)) {
                    return;
                }
            }
        }
    }

    // Few rows are left tied: each run is sorted on the rest of its keys, read whole.
    void sortOnWholeKeys(std::vector<Entry>& entries, const std::vector<Run>& runs) {
        runSlices(runs.size(), 64, threads_, progress_, [&] {
            return [&, cells = RecordCells(index_, context_), reported = BytesReported(),
                    rows = RowList(), keyed = std::vector<std::pair<std::string, Entry>>()](
                       std::uint64_t, std::uint64_t begin, std::uint64_t end) mutable {
                for (std::uint64_t r = begin; r < end; ++r) {
                    const Run& run = runs[r];
                    const std::size_t size = run.end - run.begin;
                    rows.resize(size);
                    keyed.resize(size);
                    for (std::size_t i = 0; i < size; ++i) {
                        rows[i] = rows_[entries[run.begin + i].position];
                    }
                    for (std::size_t i = 0; i < size; ++i) {
                        cells.load(rows, i);
                        keyed[i].first.clear();
                        appendRestOfKey(cells, run.next, keyed[i].first);
                        keyed[i].second = entries[run.begin + i];
                    }
                    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                        const int order = a.first.compare(b.first);
                        return order != 0 ? order < 0 : a.second.position < b.second.position;
                    });
                    for (std::size_t i = 0; i < size; ++i) {
                        entries[run.begin + i] = keyed[i].second;
                    }
                }
                reported.report(cells, progress_);
            };
        });
    }

    const RecordIndex& index_;
    DecodeContext context_;
    std::vector<KeyColumn> keys_;
    RowSelection rows_;
    Progress* progress_;
    unsigned threads_;
    std::size_t stored_;
    std::vector<std::uint64_t> storedPieces_;  // `stored_` a row, by position
};

}  // namespace

RowList sortedRows(const RecordIndex& index, const DecodeContext& context,
                   std::span<const SortKey> keys, RowSelection rows, Progress* progress,
                   unsigned threads) {
    checkRowNumbers(index);
    std::vector<KeyColumn> columns;
    for (const SortKey& key : keys) {
        if (key.column >= index.entry().columnCount()) {
            throw std::invalid_argument("no column " + std::to_string(key.column + 1));
        }
        columns.push_back({key.column, key.descending, isDecimalColumn(index.entry(), key.column)});
    }
    RowList sorted;
    if (columns.empty() || rows.size() < 2) {
        sorted.resize(rows.size());
        for (std::uint64_t i = 0; i < rows.size(); ++i) {
            sorted[i] = rows[i];
        }
        return sorted;
    }
    std::vector<Entry> entries =
        Sorter(index, context, std::move(columns), rows, progress, threads).sort();
    // 12 bytes a row for the entries and 4 for the list made from them.
    for (Entry& entry : entries) {
        entry.high = rows[entry.position];
    }
    sorted.reserve(entries.size());
    for (const Entry& entry : entries) {
        sorted.push_back(entry.high);
    }
    return sorted;
}

}  // namespace tallyscope
