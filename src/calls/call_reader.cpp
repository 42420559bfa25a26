#include "calls/call_reader.h"

#include <filesystem>
#include <map>
#include <memory>

#include "calls/call_extractor.h"
#include "detect/detect.h"
#include "detect/detected_type.h"
#include "query/parallel_slices.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "reader/record_index.h"

namespace tallyscope {
namespace {

// Records a worker takes at a time: enough to keep the reads large, few enough to share out a
// single file among the cores.
constexpr std::uint64_t kSliceRecords = 8192;

// One file to read, with its type.
struct PlannedFile {
    const CatalogueEntry* entry = nullptr;  // nullptr: skipped
    DecodeContext context;
    std::unique_ptr<RecordIndex> index;
};

struct ReadPlan {
    std::vector<CallFile> files;
    std::vector<PlannedFile> planned;
};

std::vector<std::string> expandPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            const std::string folder = withTrailingSeparator(path);
            for (const std::string& name : listFolderFiles(folder)) {
                files.push_back(folder + name);
            }
        } else {
            files.push_back(path);
        }
    }
    return files;
}

std::string skipReason(const Detection& detection) {
    if (!detection.anyPlausible()) {
        std::string reason = "no type fits";
        if (!detection.candidates.empty()) {
            reason += " (best: " + describeCandidate(detection.candidates.front()) + ")";
        }
        return reason;
    }
    std::string reason = "no clear type; candidates: ";
    std::size_t shown = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        if (candidate.score < kPlausibleScore || shown == 3) {
            break;
        }
        reason += (shown++ ? "; " : "") + describeCandidate(candidate);
    }
    return reason;
}

// Which type each file is read as, and where its records are.
ReadPlan planRead(const CallReadOptions& options, Progress* progress) {
    ReadPlan plan;
    const std::vector<CatalogueEntry>& catalogue = Catalogue();
    std::vector<CatalogueEntry> allowed;  // the entries detection chooses among
    for (int index : options.entries) {
        if (index < 0 || static_cast<std::size_t>(index) >= catalogue.size()) {
            throw std::invalid_argument("no record file type " + std::to_string(index));
        }
        allowed.push_back(catalogue[static_cast<std::size_t>(index)]);
    }
    DecodeContext base;
    base.networkOrder = options.networkOrder;
    base.today = options.today;
    for (const std::string& path : expandPaths(options.paths)) {
        CallFile file;
        file.path = path;
        PlannedFile planned;
        planned.context = base;
        if (options.entries.size() == 1) {
            planned.entry = &catalogue[static_cast<std::size_t>(options.entries.front())];
        } else {
            const Detection detection =
                allowed.empty() ? detectFile(path, base) : detectFile(path, base, allowed);
            if (const TypeCandidate* clear = detection.clearChoice()) {
                planned.entry = &catalogue[static_cast<std::size_t>(clear->entries.front()->index)];
                if (clear->networkOrder) {
                    planned.context.networkOrder = *clear->networkOrder;
                }
            } else {
                file.skipReason = skipReason(detection);
            }
        }
        if (planned.entry) {
            file.entry = planned.entry->index;
            planned.index =
                std::make_unique<RecordIndex>(*planned.entry, BlockIndexing::Checkpoints);
            planned.index->addFile(path, progress);
            file.records = planned.index->rowCount();
        }
        plan.files.push_back(std::move(file));
        plan.planned.push_back(std::move(planned));
    }
    return plan;
}

// The extractor of each entry, made when a thread first meets it.
class Extractors {
  public:
    explicit Extractors(CallRoleSet roles) : roles_(roles) {}
    CallExtractor& of(const CatalogueEntry& entry) {
        auto it = byEntry_.find(entry.index);
        if (it == byEntry_.end()) {
            it =
                byEntry_.emplace(entry.index, std::make_unique<CallExtractor>(entry, roles_)).first;
        }
        return *it->second;
    }

  private:
    CallRoleSet roles_;
    std::map<int, std::unique_ptr<CallExtractor>> byEntry_;
};

// Reads rows [begin, end) of one planned file, giving each call to `visit`; false when visit
// asked to stop.
template <typename Visit>
bool readRange(const PlannedFile& planned, std::uint32_t fileNumber, std::uint64_t begin,
               std::uint64_t end, Extractors& extractors, Call& call, Progress* progress,
               Visit&& visit) {
    CallExtractor& extractor = extractors.of(*planned.entry);
    RowStream stream(*planned.index, planned.context, begin, end);
    std::uint64_t told = 0;
    while (stream.nextRecord()) {
        extractor.read(stream.lastRecord(), planned.context, call);
        call.file = fileNumber;
        call.record = stream.rowsRead();  // rows of a one-file index count from 0
        if (progress && stream.bytesRead() - told >= (1u << 20)) {
            progress->advance(stream.bytesRead() - told);
            told = stream.bytesRead();
            if (progress->cancelled()) {
                throw Cancelled();
            }
        }
        if (!visit(call)) {
            return false;
        }
    }
    if (progress) {
        progress->advance(stream.bytesRead() - told);
    }
    return true;
}

}  // namespace

std::vector<CallFile> forEachCall(const CallReadOptions& options,
                                  const std::function<bool(const Call&)>& visit,
                                  Progress* progress) {
    ReadPlan plan = planRead(options, nullptr);
    Extractors extractors(options.roles);
    Call call;
    for (std::size_t f = 0; f < plan.planned.size(); ++f) {
        const PlannedFile& planned = plan.planned[f];
        if (!planned.entry || planned.index->rowCount() == 0) {
            continue;
        }
        if (!readRange(planned, static_cast<std::uint32_t>(f), 0, planned.index->rowCount(),
                       extractors, call, progress, visit)) {
            break;
        }
    }
    return plan.files;
}

std::vector<CallFile> forEachCallParallel(
    const CallReadOptions& options,
    const std::function<std::function<void(const Call&)>()>& makeWorker, Progress* progress) {
    ReadPlan plan = planRead(options, nullptr);
    struct Slice {
        std::uint32_t file;
        std::uint64_t begin, end;
    };
    std::vector<Slice> slices;
    for (std::size_t f = 0; f < plan.planned.size(); ++f) {
        const PlannedFile& planned = plan.planned[f];
        if (!planned.entry) {
            continue;
        }
        const std::uint64_t rows = planned.index->rowCount();
        for (std::uint64_t begin = 0; begin < rows; begin += kSliceRecords) {
            slices.push_back(
                {static_cast<std::uint32_t>(f), begin, std::min(rows, begin + kSliceRecords)});
        }
    }
    runSlices(slices.size(), 1, options.threads, progress, [&] {
        auto visit = makeWorker();
        return [&plan, &slices, &options, progress, visit = std::move(visit),
                extractors = std::make_shared<Extractors>(options.roles),
                call = std::make_shared<Call>()](std::uint64_t, std::uint64_t begin,
                                                 std::uint64_t end) {
            for (std::uint64_t s = begin; s < end; ++s) {
                const Slice& slice = slices[s];
                readRange(plan.planned[slice.file], slice.file, slice.begin, slice.end, *extractors,
                          *call, progress, [&](const Call& c) {
                              visit(c);
                              return true;
                          });
            }
        };
    });
    return plan.files;
}

}  // namespace tallyscope
