/*
 * Reads the calls of selected rows and filters or sorts the rows by them. Both public functions
 * first gather the roles their conditions or keys name, then let forEachRowCall() read the records
 * and hand each row's call to a visitor. The filter decides on a row at once and keeps just its
 * number, while the sort holds a call for each row until all are read.
 */
#include "calls/row_calls.h"

#include <algorithm>

#include "calls/call_extractor.h"
#include "reader/file_error.h"
#include "reader/listed_records.h"

namespace tallyscope {
namespace {

CallRoleSet rolesOf(std::span<const CallCondition> conditions) {
    CallRoleSet roles = 0;
    for (const CallCondition& c : conditions) {
        roles |= roleBit(c.role);
    }
    return roles;
}

// Visits the call of each row of `rows`, in order.
template <typename Visit>
void forEachRowCall(const RecordIndex& index, const DecodeContext& context, CallRoleSet roles,
                    RowSelection rows, Progress* progress, Visit&& visit) {
    checkRowNumbers(index);
    CallExtractor extractor(index.entry(), roles);
    ListedRecords records(index);
    // One Call serves all rows, so a visitor must copy what it wants to keep beyond its own run.
    Call call;
    RowList scratch;
    // Progress and cancelling are looked at once a chunk, not once a row: 70000 rows make a chunk
    // of 65536 and one of 4464.
    constexpr std::uint64_t kChunk = 1 << 16;
    for (std::uint64_t begin = 0; begin < rows.size(); begin += kChunk) {
        const std::span<const RowNumber> chunk =
            rows.slice(begin, std::min(rows.size(), begin + kChunk), scratch);
        // bytesRead() is a running total, so the chunk's share is the difference.
        const std::uint64_t before = records.bytesRead();
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const Bytes record = records.record(chunk, i);
            if (record.empty()) {
                call.clear();  // a record the file no longer holds: no values
            } else {
                extractor.read(record, context, call);
            }
            visit(chunk[i], call);
        }
        if (progress) {
            progress->advance(records.bytesRead() - before);
            if (progress->cancelled()) {
                // The exception leaves through the caller too, so a cancelled run returns no
                // partial list.
                throw Cancelled();
            }
        }
    }
}

}  // namespace

RowList filterRowsByCalls(const RecordIndex& index, const DecodeContext& context,
                          std::span<const CallCondition> conditions, RowSelection rows,
                          Progress* progress) {
    RowList kept;
    forEachRowCall(index, context, rolesOf(conditions), rows, progress,
                   [&](RowNumber row, const Call& call) {
                       // A row is dropped at the first condition it fails; the return ends this
                       // row's visit, not the loop over rows. With no conditions every row is
                       // kept.
                       for (const CallCondition& condition : conditions) {
                           if (!callMatches(condition, call)) {
                               return;
                           }
                       }
                       kept.push_back(row);
                   });
    return kept;
}

RowList sortRowsByCalls(const RecordIndex& index, const DecodeContext& context,
                        std::span<const CallSortKey> keys, RowSelection rows, Progress* progress) {
    CallRoleSet roles = 0;
    for (const CallSortKey& key : keys) {
        roles |= roleBit(key.role);
    }
    // The calls are kept with only the sorted values, and the row in `file`'s place.
    std::vector<Call> calls;
    calls.reserve(rows.size());
    forEachRowCall(index, context, roles, rows, progress, [&](RowNumber row, const Call& call) {
        calls.push_back(call);
        // The row number travels with its call through the sort, which is how the sorted rows are
        // read back below.
        calls.back().file = row;
    });
    sortCalls(calls, std::vector<CallSortKey>(keys.begin(), keys.end()));
    RowList sorted;
    sorted.reserve(calls.size());
    for (const Call& call : calls) {
        sorted.push_back(call.file);
    }
    return sorted;
}

}  // namespace tallyscope
