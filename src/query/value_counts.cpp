/*
 * Counts how often each text occurs in one column of the selected rows and returns the most
 * frequent ones with their shares. Worker threads take slices of rows and count into tables of
 * their own, so counting itself needs no lock. Once runSlices has joined them, the calling thread
 * merges the tables and ranks the values; a cancelled or failed run throws before that, so no
 * partial counts come back.
 */
#include "query/value_counts.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "query/parallel_slices.h"
#include "query/record_cells.h"

namespace tallyscope {
namespace {

constexpr std::uint64_t kSliceRows = 16384;

// Looks cells up by string_view, so that a value seen before costs no string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};
using Counts = std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>>;

void add(Counts& counts, std::string_view value, std::uint64_t count) {
    if (auto it = counts.find(value); it != counts.end()) {
        it->second += count;
    } else {
        counts.emplace(value, count);
    }
}

}  // namespace

ValueCounts countValues(const RecordIndex& index, const DecodeContext& context, std::size_t column,
                        RowSelection within, std::size_t top, Progress* progress,
                        unsigned threads) {
    checkRowNumbers(index);
    if (column >= index.entry().columnCount()) {
        // Columns are numbered from 0 in the code but from 1 in the message: column 4 is reported
        // as 5.
        throw std::invalid_argument("no column " + std::to_string(column + 1));
    }
    std::deque<Counts> perWorker;  // a deque keeps each worker's table in place as others join
    std::mutex joining;
    runSlices(within.size(), kSliceRows, threads, progress, [&] {
        // Each worker counts into its own table; the tables are added up at the end.
        Counts* counts = nullptr;
        {
            // Workers are made on their own threads at the same time, so growing the deque needs
            // the lock.
            const std::lock_guard lock(joining);
            counts = &perWorker.emplace_back();
        }
        return
            [&, counts, cells = RecordCells(index, context), reported = BytesReported(),
             scratch = RowList()](std::uint64_t, std::uint64_t begin, std::uint64_t end) mutable {
                const std::span<const RowNumber> rows = within.slice(begin, end, scratch);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    cells.load(rows, i);
                    // The cell's text is valid only until the next call; the table makes its own
                    // string when the value is new.
                    add(*counts, cells.cell(column), 1);
                }
                reported.report(cells, progress);
            };
    });
    Counts all;
    for (Counts& counts : perWorker) {
        if (all.empty()) {
            // The first table with entries is taken over whole, which saves inserting its values
            // again.
            all = std::move(counts);
            continue;
        }
        for (const auto& [value, count] : counts) {
            add(all, value, count);
        }
        // Swapping with an empty table releases the memory of each merged one before the next is
        // added.
        Counts().swap(counts);
    }
    ValueCounts result;
    result.rows = within.size();
    result.distinct = all.size();
    // Sorting pointers leaves the strings where they are; they stay valid because the merged table
    // no longer changes.
    std::vector<const Counts::value_type*> order;
    order.reserve(all.size());
    for (const auto& item : all) {
        order.push_back(&item);
    }
    const auto byCount = [](const Counts::value_type* a, const Counts::value_type* b) {
        // Equal counts are ordered by text, so the result does not depend on hash order or on
        // which thread counted what.
        return a->second != b->second ? a->second > b->second : a->first < b->first;
    };
    // A top of 0 keeps every value; a top of 10 with 4 distinct values keeps 4.
    const std::size_t kept = top == 0 ? order.size() : std::min(top, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                      byCount);
    for (std::size_t i = 0; i < kept; ++i) {
        // The share is of all selected rows, not just those of the kept values: 25 of 200 rows
        // give 0.125.
        const double share = result.rows == 0 ? 0.0
                                              : static_cast<double>(order[i]->second) /
                                                    static_cast<double>(result.rows);
        result.values.push_back({order[i]->first, order[i]->second, share});
    }
    return result;
}

}  // namespace tallyscope
