// Reading calls from record files: each file decoded with its type (given, or detected file by
// file), only the columns of the roles asked for, on all cores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calls/call.h"
#include "formatters/civil_time.h"
#include "reader/progress.h"

namespace tallyscope {

struct CallReadOptions {
    std::vector<std::string> paths;  // files and folders, as the user gave them
    // Empty: every file is detected on its own among all entries. One entry: every file is read
    // as that type. Several: each file is detected among these.
    std::vector<int> entries;
    bool networkOrder = true;
    CivilDate today = todayLocal();     // the reference date of times without a year
    CallRoleSet roles = kAllCallRoles;  // the roles a job needs; others may stay empty
    unsigned threads = 0;               // 0: all cores
};

// One file as the reader took it.
struct CallFile {
    std::string path;  // as the user gave it, or folder/name
    int entry = -1;    // -1: skipped, no clear type (see `skipReason`)
    std::uint64_t records = 0;
    std::string skipReason;
};

// Calls every record of every file, in file order and record order, from the calling thread.
// `visit` returns false to stop. Throws on an unreadable path.
std::vector<CallFile> forEachCall(const CallReadOptions& options,
                                  const std::function<bool(const Call&)>& visit,
                                  Progress* progress = nullptr);

// The same on `options.threads` threads: each thread calls makeWorker() once, then gives its
// worker the calls of the slices it takes, each slice's calls in record order, slices in no
// particular order. Use it for order-free work such as sums, counts and sweeps.
std::vector<CallFile> forEachCallParallel(
    const CallReadOptions& options,
    const std::function<std::function<void(const Call&)>()>& makeWorker,
    Progress* progress = nullptr);

}  // namespace tallyscope
