/*
 * Sorts the input files into groups of one record type and byte order, then reads each group twice
 * at the same time: its records on the calling thread, its calls on a second thread that hands
 * them to workers. Each pass fills its own ArchiveCheck, so gathering needs no lock; the two are
 * merged once the second thread has joined, and only then is the archive judged. Files whose type
 * or byte order stays unclear are set aside with a reason.
 */
#include "analysis/archive_reading.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "calls/call_reader.h"
#include "detect/detected_type.h"
#include "query/parallel_slices.h"
#include "reader/record_index.h"

namespace tallyscope {
namespace {

// The map's order is the order of the result's groups: by entry, and within one entry true before
// false, hence the reversed comparison of networkOrder.
struct GroupKey {
    int entry = 0;
    bool networkOrder = true;
    bool operator<(const GroupKey& other) const {
        return entry != other.entry ? entry < other.entry : networkOrder > other.networkOrder;
    }
};

// Each file's type: the one given, or the one its own sample clearly shows.
std::map<GroupKey, std::vector<std::string>> groupFiles(const ArchiveCheckOptions& options,
                                                        std::vector<SkippedFile>& skipped) {
    std::map<GroupKey, std::vector<std::string>> groups;
    const std::vector<std::string> files = inputFiles(options.paths);
    // A given type skips detection: every file lands in one group, in the context's byte order,
    // and none is skipped.
    if (options.entry) {
        groups[{options.entry->index, options.context.networkOrder}] = files;
        return groups;
    }
    for (const std::string& file : files) {
        Detection detection = detectFile(file, options.context);
        if (options.byteOrderGiven) {
            // A candidate that names no byte order of its own stays, as it does not contradict the
            // given one.
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != options.context.networkOrder;
            });
        }
        // Chosen after the erase, so that candidates of the other byte order cannot make the
        // choice unclear.
        const TypeCandidate* clear = detection.clearChoice();
        if (detection.candidates.empty()) {
            skipped.push_back({file, "too short for a record of any type"});
        } else if (detection.orderUndecided()) {
            skipped.push_back({file, std::string(kOrderUndecided)});
        } else if (!clear) {
            skipped.push_back({file, detection.anyPlausible()
                                         ? "no clear type: the best candidates are close"
                                         : "no type fits"});
        } else {
            // A type that shows no byte order is read in the context's.
            const bool network = clear->networkOrder.value_or(options.context.networkOrder);
            groups[{clear->entries.front()->index, network}].push_back(file);
        }
    }
    return groups;
}

// Lets the record pass and the calls pass, on their threads, report to one progress.
class SharedProgress final : public Progress {
  public:
    explicit SharedProgress(Progress* outer) : outer_(outer) {}
    void advance(std::uint64_t bytes) override {
        if (outer_) {
            const std::lock_guard lock(mutex_);
            outer_->advance(bytes);
        }
    }
    // Both passes may ask at once, so this takes the same lock as advance; without an outer
    // progress the answer is always false.
    bool cancelled() const override {
        const std::lock_guard lock(mutex_);
        return outer_ && outer_->cancelled();
    }

  private:
    Progress* outer_;
    mutable std::mutex mutex_;
};

// Each worker fills an ArchiveCheck of its own, so addCall runs unlocked and the mutex guards only
// the list of workers. They are folded into `archive` after the parallel read returns.
void readCalls(const CatalogueEntry& entry, bool networkOrder, const ArchiveCheckOptions& options,
               const std::vector<std::string>& files, ArchiveCheck& archive, Progress* progress) {
    CallReadOptions reading;
    reading.paths = files;
    reading.entries = {entry.index};
    reading.networkOrder = networkOrder;
    reading.today = options.context.today;
    // Only the fields that addCall needs: start, sequence, both numbers and duration.
    reading.roles = roleBit(CallRole::Start) | roleBit(CallRole::Sequence) |
                    roleBit(CallRole::Calling) | roleBit(CallRole::Called) |
                    roleBit(CallRole::Duration);
    // One core stays with the record pass, which runs meanwhile.
    reading.threads = options.threads ? options.threads : std::max(1u, workerCount(0) - 1);
    std::mutex mutex;
    std::vector<std::shared_ptr<ArchiveCheck>> workers;
    forEachCallParallel(
        reading,
        [&]() -> std::function<void(const Call&)> {
            // Shared by the list and the callback, so what was gathered outlives the callback.
            auto worker = std::make_shared<ArchiveCheck>(files);
            {
                const std::lock_guard lock(mutex);
                workers.push_back(worker);
            }
            return [worker](const Call& call) { worker->addCall({call.file, call.record}, call); };
        },
        progress);
    for (const auto& worker : workers) {
        archive.merge(std::move(*worker));
    }
}

}  // namespace

bool ArchiveCheckResult::clean() const {
    return skipped.empty() &&
           std::all_of(groups.begin(), groups.end(), [](const ArchiveGroup& group) {
               return group.check.clean() && group.archive.clean();
           });
}

ArchiveCheckResult checkArchive(const ArchiveCheckOptions& options, Progress* progress) {
    ArchiveCheckResult result;
    for (const auto& [key, files] : groupFiles(options, result.skipped)) {
        const CatalogueEntry& entry = Catalogue()[static_cast<std::size_t>(key.entry)];
        DecodeContext context = options.context;
        context.networkOrder = key.networkOrder;
        RecordIndex index(entry, BlockIndexing::Checkpoints);
        for (const std::string& file : files) {
            index.addFile(file, progress);
        }
        // The record pass reads on this thread while the calls pass reads on the others.
        ArchiveCheck archive(files);
        // The row count is complete only once every file is in the index.
        archive.reserveBytes(index.rowCount());
        ArchiveCheck calls(files);
        // An exception leaving the thread's function would end the program, so it is carried over
        // here and rethrown after the join.
        std::exception_ptr callsFailed;
        SharedProgress shared(progress);
        ArchiveGroup group{&entry, key.networkOrder, {}, {}};
        {
            // The jthread joins at the end of this block, even when checkIndex throws. What it
            // uses by reference is declared outside the block and so outlives it.
            const std::jthread callsPass([&, &key = key, &files = files] {
                try {
                    readCalls(entry, key.networkOrder, options, files, calls, &shared);
                } catch (...) {
                    callsFailed = std::current_exception();
                }
            });
            // Both passes number files by their place in `files`, so a record and its call get the
            // same ArchiveRecord.
            group.check = checkIndex(index, context, &shared, [&](const CheckedRecord& record) {
                archive.addBytes({static_cast<std::uint32_t>(record.file), record.number},
                                 record.bytes);
            });
        }
        // Safe to read without a lock, as the thread has joined. Rethrowing before the merge keeps
        // a half-read group out of the result.
        if (callsFailed) {
            std::rethrow_exception(callsFailed);
        }
        archive.merge(std::move(calls));
        group.archive = archive.finish();
        result.groups.push_back(std::move(group));
    }
    return result;
}

}  // namespace tallyscope
