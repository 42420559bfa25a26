#include "analysis/archive_reading.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "calls/call_reader.h"
#include "detect/detected_type.h"
#include "reader/record_index.h"

namespace tallyscope {
namespace {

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
    if (options.entry) {
        groups[{options.entry->index, options.context.networkOrder}] = files;
        return groups;
    }
    for (const std::string& file : files) {
        Detection detection = detectFile(file, options.context);
        if (options.byteOrderGiven) {
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != options.context.networkOrder;
            });
        }
        const TypeCandidate* clear = detection.clearChoice();
        if (detection.candidates.empty()) {
            skipped.push_back({file, "too short for a record of any type"});
        } else if (!clear) {
            skipped.push_back({file, detection.anyPlausible()
                                         ? "no clear type: the best candidates are close"
                                         : "no type fits"});
        } else if (clear->orderUndecided && !options.byteOrderGiven) {
            skipped.push_back({file, std::string(kOrderUndecided)});
        } else {
            const bool network = clear->networkOrder.value_or(options.context.networkOrder);
            groups[{clear->entries.front()->index, network}].push_back(file);
        }
    }
    return groups;
}

void readCalls(const CatalogueEntry& entry, bool networkOrder, const ArchiveCheckOptions& options,
               const std::vector<std::string>& files, ArchiveCheck& archive, Progress* progress) {
    CallReadOptions reading;
    reading.paths = files;
    reading.entries = {entry.index};
    reading.networkOrder = networkOrder;
    reading.today = options.context.today;
    reading.roles = roleBit(CallRole::Start) | roleBit(CallRole::Sequence) |
                    roleBit(CallRole::Calling) | roleBit(CallRole::Called) |
                    roleBit(CallRole::Duration);
    reading.threads = options.threads;
    std::mutex mutex;
    std::vector<std::shared_ptr<ArchiveCheck>> workers;
    forEachCallParallel(
        reading,
        [&]() -> std::function<void(const Call&)> {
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
        ArchiveCheck archive(files);
        ArchiveGroup group{&entry, key.networkOrder, {}, {}};
        group.check = checkIndex(index, context, progress, [&](const CheckedRecord& record) {
            archive.addBytes({static_cast<std::uint32_t>(record.file), record.number},
                             record.bytes);
        });
        readCalls(entry, key.networkOrder, options, files, archive, progress);
        group.archive = archive.finish();
        result.groups.push_back(std::move(group));
    }
    return result;
}

}  // namespace tallyscope
