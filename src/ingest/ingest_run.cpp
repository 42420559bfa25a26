/*
 * Loads the files of some folders into a target, telling files apart by content rather than name.
 * runIngest decides when a pass over the folders is due; a pass hands each settled file on to be
 * typed, indexed, digested, looked up in the target's ledger and, if new, committed. Trouble with
 * one file is logged and counted and the pass goes on, while TargetUnavailable leaves the pass,
 * and runIngest retries when watching. The target must be connected before a file is handled.
 */
#include "ingest/ingest_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "calls/call_reader.h"
#include "export/index_row_source.h"
#include "export/prefetched_rows.h"
#include "ingest/digest_ahead.h"
#include "ingest/file_choice.h"
#include "ingest/file_digest.h"
#include "ingest/folder_changes.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"
#include "reader/record_index.h"

namespace tallyscope {
namespace {

using Clock = std::chrono::steady_clock;

// What a pass last saw of a path. It is kept between passes, so a handled file costs only a stat
// until its size or time changes.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool handled = false;       // for this size and time
};

std::string describeSize(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

// One run over the folders: the files found, and what became of each.
class Ingest {
  public:
    Ingest(const IngestOptions& options, IngestTarget& target, std::ostream& log,
           const std::atomic<bool>& stop)
        : options_(options), target_(target), log_(log), stop_(stop) {}

    // Handles every file that is ready. Returns how long until a file not yet ready may be.
    std::optional<std::chrono::seconds> pass(const std::set<std::string>& renamedIn) {
        std::optional<std::chrono::seconds> untilReady;
        // Read once, so that this loop and nextReady() judge the files' ages by the same moment.
        const std::int64_t now = wallNanoseconds();
        const std::vector<std::string> paths = listFiles();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            if (stop_) {
                break;
            }
            struct stat info {};
            // A file can vanish between the listing and this call; it is then simply passed over.
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                continue;
            }
            const std::int64_t modified = modifiedNs(info);
            FileState& state = files_[path];
            const auto size = static_cast<std::uint64_t>(info.st_size);
            if (state.size != size || state.modified != modified) {
                state = {size, modified, false};
            }
            if (state.handled) {
                continue;
            }
            // A file renamed into the folder counts as finished and need not settle; another must
            // have gone unmodified for the settle time.
            if (!renamedIn.count(path) && now - modified < settleNs()) {
                // The added second makes up for the division rounding down. With a settle time of
                // 10 s and a change 3.8 s ago, 6.2 s remain, which gives 6 + 1 = 7 s.
                const auto wait =
                    std::chrono::seconds((settleNs() - (now - modified)) / 1'000'000'000 + 1);
                untilReady = untilReady ? std::min(*untilReady, wait) : wait;
                continue;
            }
            // If handle() throws, the assignment does not happen, so the file is still unhandled
            // and the next pass takes it again.
            state.handled = handle(path, nextReady(paths, i, renamedIn, now));
            log_.flush();
        }
        return untilReady;
    }

    // Files still being written when a run without watching ends.
    void reportUnsettled() {
        for (const auto& [path, state] : files_) {
            if (!state.handled) {
                log_ << path << ": still being written; left for the next run\n";
            }
        }
    }

    // One file, whether it settled or not.
    void loadNow(const std::string& path) {
        // Leaves files_ alone and asks for no settle time; with no next file, no digest is started
        // ahead either.
        handle(path, std::nullopt);
        log_.flush();
    }

    const IngestSummary& summary() const { return summary_; }

  private:
    // One number in nanoseconds, so that two writes within the same second still differ and ages
    // can be had by subtraction.
    static std::int64_t modifiedNs(const struct stat& info) {
        return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
               info.st_mtim.tv_nsec;
    }

    std::int64_t settleNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(options_.settle).count();
    }

    // The file after paths[i] that this pass will take, as far as can be told now.
    std::optional<std::string> nextReady(const std::vector<std::string>& paths, std::size_t i,
                                         const std::set<std::string>& renamedIn,
                                         std::int64_t now) const {
        // Applies the tests of pass() without changing any state. A wrong guess costs only a
        // wasted digest, since DigestAhead gives nothing for another path.
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            struct stat info {};
            if (::stat(paths[j].c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                continue;
            }
            const auto known = files_.find(paths[j]);
            // The recorded state may stem from an earlier pass, so handled counts only if size and
            // time still match a fresh stat.
            if (known != files_.end() && known->second.handled &&
                known->second.size == static_cast<std::uint64_t>(info.st_size) &&
                known->second.modified == modifiedNs(info)) {
                continue;
            }
            if (renamedIn.count(paths[j]) || now - modifiedNs(info) >= settleNs()) {
                return paths[j];
            }
        }
        return std::nullopt;
    }

    static std::int64_t wallNanoseconds() {
        // The wall clock, not the steady one, because the result is compared with file
        // modification times.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    // Regular files of the folders in name order; names starting with '.' are files being
    // written under a temporary name, by the usual convention, and are left alone.
    std::vector<std::string> listFiles() const {
        std::vector<std::string> paths;
        for (const std::string& folder : options_.folders) {
            const std::string prefix = withTrailingSeparator(folder);
            // Caught folder by folder, so one that cannot be listed does not keep the others from
            // being handled.
            try {
                for (const std::string& name : listFolderFiles(prefix)) {
                    if (!name.empty() && name[0] != '.') {
                        paths.push_back(prefix + name);
                    }
                }
            } catch (const FileOpenError&) {
                log_ << folder << ": cannot list the folder\n";
            }
        }
        return paths;
    }

    // True when the file needs no more looking at until it changes. Throws TargetUnavailable.
    // `next`: the file likely taken after this one, whose digest can be made meanwhile.
    bool handle(const std::string& path, const std::optional<std::string>& next) {
        try {
            return load(path, next);
        } catch (const TargetUnavailable&) {
            // Passed on before the general handler, which would count the file as failed and mark
            // it handled, so that it would not be retried once the target is back.
            throw;
        } catch (const std::exception& error) {
            log_ << path << ": failed: " << error.what() << "\n";
            ++summary_.failed;
            return true;  // tried again once it changes, or by the next run
        }
    }

    // A file of no clear type goes through the digest and the ledger as well, so that its
    // rejection is recorded by content and reported as such when the same bytes turn up again.
    bool load(const std::string& path, const std::optional<std::string>& next) {
        const FileChoice choice =
            chooseFileType(path, options_.entries, options_.context, options_.byteOrderGiven);
        std::optional<RecordIndex> index;
        std::uint64_t bytes = 0;
        if (choice.entry) {
            index.emplace(*choice.entry, BlockIndexing::Checkpoints);
            index->addFile(path);
            bytes = index->files().front().size;
        } else {
            struct stat info {};
            ::stat(path.c_str(), &info);
            bytes = static_cast<std::uint64_t>(info.st_size);
        }
        // The digest covers exactly the bytes the index read, whatever is written meanwhile.
        const std::optional<LedgerEntry> before = target_.findByPath(path);
        // The path was recorded before with fewer bytes, so the file may have grown. If it had
        // 1000 bytes then and 1500 now, the digest of the first 1000 is compared with the recorded
        // one.
        const bool withPrefix = before && before->size < bytes;
        std::optional<FileDigest> ahead = digestAhead_.take(path, bytes);
        // A digest made ahead has no prefix digest, so a file that may have grown is read here
        // even when one is at hand.
        const FileDigest digest =
            ahead && !withPrefix
                ? std::move(*ahead)
                : digestFile(path,
                             withPrefix ? std::optional<std::uint64_t>(before->size) : std::nullopt,
                             bytes);
        // Started only once this file's own digest is done, so the two do not compete for the
        // disk, and before the commit, during which it can run.
        if (next) {
            digestAhead_.start(*next);
        }
        // Looked up by content, so a copy or a renamed file is found too; the message names the
        // earlier path when it differs.
        if (const auto known = target_.findByDigest(digest.sha256)) {
            if (known->status == LedgerEntry::Status::Rejected) {
                log_ << path << ": rejected before: " << known->reason << "\n";
                ++summary_.rejected;
            } else {
                log_ << path << ": skipped: loaded before"
                     << (known->firstPath == path ? "" : " as " + known->firstPath) << " ("
                     << known->records << " records)\n";
                ++summary_.skipped;
                summary_.recordsBefore += known->records;
            }
            return true;
        }
        const LedgerEntry* replaces = nullptr;
        // The content is new here, as known digests have returned above. An earlier entry that was
        // rejected has no load to replace and is ignored.
        if (before && before->status == LedgerEntry::Status::Loaded) {
            // The prefix digest exists only when the file is now longer than before, so one of
            // equal or smaller size counts as changed, not grown.
            const bool grew = digest.prefixSha256 && *digest.prefixSha256 == before->sha256;
            if (!options_.reloadChanged) {
                log_ << path << ": " << (grew ? "grew after loading" : "changed after loading")
                     << " (" << describeSize(before->size) << " then, " << describeSize(bytes)
                     << " now); not loaded without --reload-changed\n";
                // Nothing is committed on this path, so the ledger does not know the new content
                // and a later run with the option can still load it.
                ++summary_.rejected;
                return true;
            }
            // What grew replaces its earlier load; a file of other content under a name used
            // before (a name the exchange reuses) is loaded beside it.
            if (grew) {
                // Points into the local `before`, which lives until load() returns and so outlasts
                // the commit.
                replaces = &*before;
            }
        }
        LedgerEntry entry;
        entry.sha256 = digest.sha256;
        entry.size = bytes;
        entry.firstPath = path;
        std::vector<std::string> titles;
        // Declared after the index and in this order because locals are destroyed in reverse: the
        // rows and their thread go first, then the source they read from, then the index.
        std::optional<IndexRowSource> decoded;
        std::optional<PrefetchedRows> rows;  // decoded on a thread of their own while sent
        if (choice.entry) {
            entry.entry = choice.entry->index;
            titles = choice.entry->titles;
            DecodeContext context = options_.context;
            context.networkOrder = choice.networkOrder;
            decoded.emplace(*index, context, nullptr);
            rows.emplace(*decoded);
        } else {
            entry.status = LedgerEntry::Status::Rejected;
            entry.reason = choice.reason;
        }
        // With --calls, the file's calls are read through its layout's roles beside the rows.
        const CallFeed feed = [&](const std::function<void(const Call&)>& take) {
            // Runs when the target calls the feed and reads the file anew by its path, with the
            // entry and byte order chosen above, so that calls and records are decoded alike. The
            // feed refers to locals of load() and must not be used after commitFile returns.
            CallReadOptions read;
            read.paths = {path};
            read.entries = {entry.entry};
            read.networkOrder = choice.networkOrder;
            read.today = options_.context.today;
            read.threads = 1;
            forEachCall(read, [&](const Call& call) {
                take(call);
                return true;
            });
        };
        // A rejected file has no entry to read calls by, so it gets no feed.
        const bool withCalls = options_.calls && choice.entry;
        // A rejected file is committed too, without rows, to put its reason on record. Nothing in
        // load() sets entry.records, so the count logged below is what this call leaves there.
        const auto outcome = target_.commitFile(entry, titles, rows ? &*rows : nullptr, replaces,
                                                withCalls ? &feed : nullptr);
        // The earlier lookup does not rule this out, as another loader may commit the same content
        // between it and the commit.
        if (outcome == IngestTarget::Outcome::AlreadyThere) {
            log_ << path << ": skipped: loaded meanwhile by another loader\n";
            ++summary_.skipped;
        } else if (entry.status == LedgerEntry::Status::Rejected) {
            log_ << path << ": rejected: " << entry.reason << "\n";
            ++summary_.rejected;
        } else {
            log_ << path << ": loaded " << entry.records << " records as entry " << entry.entry
                 << (replaces ? " (replacing its earlier load)" : "") << "\n";
            ++summary_.loaded;
            summary_.records += entry.records;
        }
        return true;
    }

    const IngestOptions& options_;
    IngestTarget& target_;
    std::ostream& log_;
    const std::atomic<bool>& stop_;
    std::map<std::string, FileState> files_;
    IngestSummary summary_;
    // Outlives the single file, since the digest started while one file loads is taken by the load
    // of the next.
    DigestAhead digestAhead_;
};

// Sleeps up to `duration` in short steps, returning early once `stop` is set.
void pause(std::chrono::milliseconds duration, const std::atomic<bool>& stop) {
    const auto until = Clock::now() + duration;
    while (!stop && Clock::now() < until) {
        // Steps of at most 200 ms bound how late `stop` is noticed, and the last is cut to the
        // time left: 500 ms is slept as 200, 200 and 100.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(200), until - Clock::now()));
    }
}

}  // namespace

IngestSummary runIngest(const IngestOptions& options, IngestTarget& target, std::ostream& log,
                        const std::atomic<bool>& stop) {
    Ingest ingest(options, target, log, stop);
    if (!options.watch) {
        // Nothing catches TargetUnavailable on this branch, so a run without watching ends with it
        // and leaves the retry to the caller.
        target.connect();
        // Files still being written get one settle time to finish.
        if (const auto wait = ingest.pass({})) {
            // Rounding up can make the wait longer than the settle time, for instance 11 s for a
            // file written just now with a settle time of 10 s; the cap brings it back to 10.
            pause(std::min<std::chrono::milliseconds>(*wait, options.settle), stop);
            ingest.pass({});
        }
        ingest.reportUnsettled();
        return ingest.summary();
    }
    // Set up before the first pass, so that a file arriving during it leaves an event in the queue
    // and is seen by the next wait.
    FolderChanges changes(options.folders);
    std::chrono::seconds backoff{1};
    std::set<std::string> renamedIn;
    bool due = true;
    auto nextScan = Clock::now();
    auto settleAt = Clock::time_point::max();  // when a file being written may be ready
    while (!stop) {
        try {
            if (due) {
                target.connect();
                const auto untilReady = ingest.pass(renamedIn);
                // Cleared only after a full pass. If connect() or pass() throws, the names stay
                // for the retry and those files still need no settle time.
                renamedIn.clear();
                nextScan = Clock::now() + options.rescan;
                settleAt = untilReady ? Clock::now() + *untilReady : Clock::time_point::max();
                backoff = std::chrono::seconds{1};
            }
            // nextScan is always a real time, so the subtraction below cannot overflow even when
            // settleAt is the maximum.
            const auto wakeAt = std::min(settleAt, nextScan);
            // At least every second, to see `stop`.
            const auto timeout = std::clamp(
                std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()),
                std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
            FolderChanges::Changes seen = changes.wait(timeout);
            renamedIn.merge(seen.renamedIn);
            // A wait that ends with no event before wakeAt leaves this false, and the loop turns
            // only to look at `stop`. With 7 s to go that is about seven turns without a pass.
            due = seen.any || Clock::now() >= wakeAt;
        } catch (const TargetUnavailable& error) {
            log << error.what() << "; retrying in " << backoff.count() << " s" << std::endl;
            pause(backoff, stop);
            // Successive failures wait 1, 2, 4, 8, 16, 32 and then 60 s; a completed pass sets it
            // back to 1.
            backoff = std::min(backoff * 2, std::chrono::seconds{60});
            // Forces a connect and a whole new pass, in which files handled before the failure are
            // passed over.
            due = true;
        }
    }
    return ingest.summary();
}

IngestSummary ingestFile(const std::string& path, const IngestOptions& options,
                         IngestTarget& target, std::ostream& log) {
    // Ingest keeps a reference to a stop flag, so this one, which is never set, is declared first
    // and outlives it.
    const std::atomic<bool> never{false};
    Ingest ingest(options, target, log, never);
    target.connect();
    ingest.loadNow(path);
    return ingest.summary();
}

// UTC in a form of fixed width, 20 characters for four-digit years, so that such texts sort in
// order of time.
std::string ledgerTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace tallyscope
