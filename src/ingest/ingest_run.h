// Loading every new file of some folders into a database, exactly once: once over what is there,
// or on and on as files arrive.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ingest/ingest_target.h"
#include "records/decode_context.h"

namespace tallyscope {

struct IngestOptions {
    std::vector<std::string> folders;
    // Empty: each file is detected among all entries; one: every file is that type; several:
    // each file is detected among these.
    std::vector<int> entries;
    DecodeContext context;
    bool byteOrderGiven = false;
    bool watch = false;
    bool reloadChanged = false;
    bool calls = false;  // also the common calls table, typed
    // A file is taken once its size and time have not changed for this long, or at once when it
    // is renamed into the folder.
    std::chrono::seconds settle{30};
    std::chrono::seconds rescan{60};  // watching: how often the folders are listed anyway
};

// What one run did, file by file.
struct IngestSummary {
    std::uint64_t loaded = 0;
    std::uint64_t skipped = 0;   // loaded before, under this name or another
    std::uint64_t rejected = 0;  // no clear type, or changed after loading
    std::uint64_t failed = 0;    // unreadable, or the target refused it
    std::uint64_t records = 0;
    std::uint64_t recordsBefore = 0;  // of the files skipped as loaded before
};

// Loads the folders' files, writing one line per file to `log`. Returns once all is done, or
// with `watch` when `stop` is set (checked between files and while waiting: the file being
// loaded is finished first). Throws TargetUnavailable in a run without `watch` when the
// target cannot be reached; watching, it waits and retries with backoff.
IngestSummary runIngest(const IngestOptions& options, IngestTarget& target, std::ostream& log,
                        const std::atomic<bool>& stop);

// Loads one file now, settled or not, as a run over its folder would, writing its line to `log`:
// for callers that share out the files themselves (Dask workers). Throws TargetUnavailable when
// the target cannot be reached or goes away; the file is then not loaded.
IngestSummary ingestFile(const std::string& path, const IngestOptions& options,
                         IngestTarget& target, std::ostream& log);

}  // namespace tallyscope
