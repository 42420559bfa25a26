/*
 * Makes a traffic report from selected rows of a record index. Slices of the rows are read by
 * several workers, each turning records into calls and feeding them to its own feeder of one
 * ShardedSums. Once the slices are done, the shards and what the feeders still hold are merged
 * into one accumulator, from which the report is made.
 */
#include "analysis/report_rows.h"

#include "analysis/sharded_sums.h"
#include "analysis/traffic_accumulator.h"
#include "calls/call_extractor.h"
#include "query/parallel_slices.h"
#include "reader/file_error.h"
#include "reader/listed_records.h"

namespace tallyscope {
namespace {

constexpr std::uint64_t kSliceRows = 16384;

}  // namespace

TrafficReport reportRows(const RecordIndex& index, const DecodeContext& context, RowSelection rows,
                         const ReportOptions& options, Progress* progress, unsigned threads) {
    checkRowNumbers(index);
    ShardedSums sharded(options, ShardShape::forThreads(workerCount(threads)));
    const CallRoleSet roles = reportRoles(options.keys);
    runSlices(rows.size(), kSliceRows, threads, progress, [&] {
        // The outer lambda sets up what one worker keeps between slices: feeder, extractor, record
        // reader and buffers. None of it is shared, so the inner lambda uses it without a lock.
        ShardedSums::Feeder* sums = &sharded.addFeeder();
        return
            [&, sums, extractor = CallExtractor(index.entry(), roles),
             records = ListedRecords(index), call = Call(), reported = std::uint64_t{0},
             scratch = RowList()](std::uint64_t, std::uint64_t begin, std::uint64_t end) mutable {
                const std::span<const RowNumber> slice = rows.slice(begin, end, scratch);
                for (std::size_t i = 0; i < slice.size(); ++i) {
                    const Bytes record = records.record(slice, i);
                    if (record.empty()) {
                        continue;
                    }
                    extractor.read(record, context, call);
                    // lastLocation belongs to the record just fetched, so it is read before the
                    // next call of records.record.
                    call.file = static_cast<std::uint32_t>(records.lastLocation().file);
                    // Rows count from 0 and records from 1: row 0 is record 1.
                    call.record = slice[i] + 1;
                    sums->add(call);
                }
                // bytesRead is a running total, so only the growth is passed on: 5000 after 3000
                // reported advances by 2000.
                if (progress && records.bytesRead() > reported) {
                    progress->advance(records.bytesRead() - reported);
                    reported = records.bytesRead();
                }
            };
    });
    // Checked before merging, so a cancelled run throws instead of reporting part of the rows.
    if (progress && progress->cancelled()) {
        throw Cancelled();
    }
    TrafficAccumulator all(options);
    sharded.mergeInto(all);
    std::vector<std::string> fileNames;
    for (const IndexedFile& file : index.files()) {
        fileNames.push_back(file.path);
    }
    TrafficReport report = makeTrafficReport(std::move(all), fileNames);
    all.release();
    return report;
}

}  // namespace tallyscope
