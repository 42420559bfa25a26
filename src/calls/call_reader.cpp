/*
 * Turns paths into calls: each file gets a type and an index of its records, the records are cut
 * into slices, and each slice is read record by record through the type's extractor into a Call
 * handed to a visitor. CallPlan does the first part in its constructor, and slices then refer to
 * its files by number. A CallSliceReader holds the changing state (stream, extractors, the current
 * Call), so each thread needs its own, and the plan must outlive it. forEachCall() takes the
 * slices in order with one reader; forEachCallParallel() shares them out among workers.
 */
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
constexpr std::uint64_t kSliceRecords = 4096;

// One file to read, with its type.
struct PlannedFile {
    const CatalogueEntry* entry = nullptr;  // nullptr: skipped
    // The options' context, but with the byte order detection found, so files of one type can
    // differ in it.
    DecodeContext context;
    // Set exactly when `entry` is.
    std::unique_ptr<RecordIndex> index;
};

// A folder is replaced by the files listed in it. Any other path is kept as a file, also one that
// cannot be looked at, since the error_code overload reports that as no directory instead of
// throwing.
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

// The one type the sample fits best, told apart only by the byte order: the order asked for
// (network unless told) decides, as it does when the type is given.
const TypeCandidate* orderOnlyTie(const Detection& detection, bool networkOrder) {
    // Takes the candidates as sorted best first. The first two must be the same entries with a
    // known byte order each, and a third must trail the best by at least kClearLead, or the type
    // itself would be in doubt.
    const auto& c = detection.candidates;
    if (c.size() < 2 || c[0].score < kPlausibleScore || c[0].entries != c[1].entries ||
        !c[0].networkOrder || !c[1].networkOrder ||
        (c.size() > 2 && c[2].score + kClearLead > c[0].score)) {
        return nullptr;
    }
    // With neither candidate in the order asked for there is no choice, and the file is skipped.
    return *c[0].networkOrder == networkOrder   ? &c[0]
           : *c[1].networkOrder == networkOrder ? &c[1]
                                                : nullptr;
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
        // Best first again: the first candidate under the threshold ends the list, and at most
        // three are named.
        if (candidate.score < kPlausibleScore || shown == 3) {
            break;
        }
        reason += (shown++ ? "; " : "") + describeCandidate(candidate);
    }
    return reason;
}

// The records from `begin` up to but not including `end` of one file; `file` is its place in both
// CallPlan::Data::files and `planned`.
struct Slice {
    std::uint32_t file;
    std::uint64_t begin, end;
};

}  // namespace

// `files` and `planned` run in step, one element each per path. A skipped file keeps its place in
// both but has no slices, so a reader never meets its null entry.
struct CallPlan::Data {
    CallRoleSet roles = kAllCallRoles;
    std::vector<CallFile> files;
    std::vector<PlannedFile> planned;
    std::vector<Slice> slices;
    std::uint64_t bytes = 0;
};

namespace {

// Which type each file is read as, and where its records are.
void planRead(const CallReadOptions& options, CallPlan::Data& plan) {
    plan.roles = options.roles;
    const std::vector<CatalogueEntry>& catalogue = Catalogue();
    std::vector<CatalogueEntry> allowed;  // the entries detection chooses among
    // Checked before any file is opened; the lookup of a single given type below relies on it.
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
        // With exactly one type given there is no detection: the file is read as that type in the
        // byte order of the options, whatever it holds.
        if (options.entries.size() == 1) {
            planned.entry = &catalogue[static_cast<std::size_t>(options.entries.front())];
        } else {
            const Detection detection =
                allowed.empty() ? detectFile(path, base) : detectFile(path, base, allowed);
            const TypeCandidate* clear = detection.clearChoice();
            if (!clear) {
                clear = orderOnlyTie(detection, base.networkOrder);
            }
            if (clear) {
                // Looked up again by index, because detection may have chosen among the copies in
                // `allowed`, which are gone when this function returns, while the plan keeps the
                // pointer. An entry's index must therefore be its position in the catalogue.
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
            planned.index->addFile(path);
            file.records = planned.index->rowCount();
            plan.bytes += planned.index->byteCount();
            // Taken before the file is added below, so it is the place the file is about to get.
            const auto f = static_cast<std::uint32_t>(plan.files.size());
            // A file of 10000 records gives 0-4096, 4096-8192 and 8192-10000, the end not
            // included; an empty file gives no slice.
            for (std::uint64_t begin = 0; begin < file.records; begin += kSliceRecords) {
                plan.slices.push_back({f, begin, std::min(file.records, begin + kSliceRecords)});
            }
        }
        plan.files.push_back(std::move(file));
        plan.planned.push_back(std::move(planned));
    }
}

// The extractor of each entry, made when a thread first meets it.
class Extractors {
  public:
    explicit Extractors(CallRoleSet roles) : roles_(roles) {}
    CallExtractor& of(const CatalogueEntry& entry) {
        // Keyed by entry alone: the byte order comes with the context of each read, so files of
        // one type share an extractor and its buffers.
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

}  // namespace

CallPlan::CallPlan(const CallReadOptions& options) : data_(std::make_unique<Data>()) {
    planRead(options, *data_);
}

// Defined here, where Data is complete, as the unique_ptr needs to delete it.
CallPlan::~CallPlan() = default;

const std::vector<CallFile>& CallPlan::files() const {
    return data_->files;
}

std::size_t CallPlan::sliceCount() const {
    return data_->slices.size();
}

std::uint64_t CallPlan::byteCount() const {
    return data_->bytes;
}

// Skipped files add nothing, so the result does not line up with files() by position.
std::vector<FileIdentity> CallPlan::identities() const {
    std::vector<FileIdentity> identities;
    for (const PlannedFile& planned : data_->planned) {
        if (planned.index) {
            for (const FileIdentity& identity : planned.index->identities()) {
                identities.push_back(identity);
            }
        }
    }
    return identities;
}

// Refers to the plan's data without owning it. `call` is one object refilled for each record, and
// `streamFile` starts at a number that stands for no file.
struct CallSliceReader::State {
    explicit State(const CallPlan::Data& plan) : plan(plan), extractors(plan.roles) {}
    const CallPlan::Data& plan;
    Extractors extractors;
    Call call;
    std::unique_ptr<RowStream> stream;
    std::uint32_t streamFile = UINT32_MAX;
    std::uint64_t bytesRead = 0;
};

CallSliceReader::CallSliceReader(const CallPlan& plan)
    : state_(std::make_unique<State>(plan.data())) {}

CallSliceReader::~CallSliceReader() = default;

std::uint64_t CallSliceReader::bytesRead() const {
    return state_->bytesRead;
}

// During a visit, the bytes of the record the visited call was read from; empty before the first
// slice is read.
Bytes CallSliceReader::lastRecord() const {
    return state_->stream ? state_->stream->lastRecord() : Bytes{};
}

std::uint64_t CallSliceReader::lastOffset() const {
    return state_->stream ? state_->stream->lastLocation().offset : 0;
}

// Returns false as soon as `visit` does; the bytes of that slice are then neither kept for
// bytesRead() nor reported to `progress`. A slice number out of range throws std::out_of_range.
bool CallSliceReader::read(std::size_t sliceNumber, const std::function<bool(const Call&)>& visit,
                           Progress* progress) {
    State& s = *state_;
    const Slice& slice = s.plan.slices.at(sliceNumber);
    const PlannedFile& planned = s.plan.planned[slice.file];
    // A stream is tied to one file's index and context, so it is only restarted while the slices
    // stay in that file and made anew when the file changes.
    if (!s.stream || s.streamFile != slice.file) {
        s.stream =
            std::make_unique<RowStream>(*planned.index, planned.context, slice.begin, slice.end);
        s.streamFile = slice.file;
    } else {
        s.stream->restart(slice.begin, slice.end);
    }
    RowStream& stream = *s.stream;
    CallExtractor& extractor = s.extractors.of(*planned.entry);
    while (stream.nextRecord()) {
        extractor.read(stream.lastRecord(), planned.context, s.call);
        // Set after the extractor has run, which fills all of the call but these two.
        s.call.file = slice.file;
        s.call.record = stream.rowsRead();  // a one-file index counts its rows from 0
        // The next record overwrites the same Call, so a visitor must copy what it wants to keep.
        if (!visit(s.call)) {
            return false;
        }
    }
    // Replaced, not added to: it covers the last slice read to its end.
    s.bytesRead = stream.bytesRead();
    // Cancelling is looked at once a slice, so up to kSliceRecords records may still be visited
    // after it was asked for.
    if (progress) {
        progress->advance(stream.bytesRead());
        if (progress->cancelled()) {
            throw Cancelled();
        }
    }
    return true;
}

std::vector<CallFile> forEachCall(const CallReadOptions& options,
                                  const std::function<bool(const Call&)>& visit,
                                  Progress* progress) {
    // The slices were planned file by file, so calls arrive in the order of the paths and, within
    // a file, of the records. Stopping early does not change the result: the record counts come
    // from the plan.
    const CallPlan plan(options);
    CallSliceReader reader(plan);
    for (std::size_t slice = 0; slice < plan.sliceCount(); ++slice) {
        if (!reader.read(slice, visit, progress)) {
            break;
        }
    }
    return plan.files();
}

std::vector<CallFile> forEachCallParallel(
    const CallReadOptions& options,
    const std::function<std::function<void(const Call&)>()>& makeWorker, Progress* progress) {
    const CallPlan plan(options);
    // The unit shared out is one slice, which is itself a run of records. Workers hold `plan` by
    // reference, so they must be done before this function returns.
    runSlices(plan.sliceCount(), 1, options.threads, progress, [&] {
        // Each worker gets its own visitor and reader. The shared_ptr lets the lambda be copied,
        // which a reader with its unique_ptr state could not be.
        return [&plan, progress, visit = makeWorker(),
                reader = std::make_shared<CallSliceReader>(plan)](
                   std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t slice = begin; slice < end; ++slice) {
                reader->read(
                    slice,
                    [&](const Call& call) {
                        visit(call);
                        // Workers cannot stop early as in forEachCall(). Calls of different slices
                        // may arrive in any order, so a result that depends on order must use the
                        // call's file and record.
                        return true;
                    },
                    progress);
            }
        };
    });
    return plan.files();
}

}  // namespace tallyscope
