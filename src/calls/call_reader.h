// Reading calls from record files: each file decoded with its type (given, or detected file by
// file), only the columns of the roles asked for, on all cores.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/call.h"
#include "formatters/byte_order.h"
#include "formatters/civil_time.h"
#include "reader/progress.h"
#include "reader/record_file.h"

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

// The files of a read, each with its type and record index, cut into slices of records: for
// work that keeps the order on many threads (each slice read on its own, written in turn).
class CallPlan {
  public:
    // Detects the files' types and indexes them; throws on an unreadable path.
    explicit CallPlan(const CallReadOptions& options);
    ~CallPlan();
    CallPlan(const CallPlan&) = delete;
    CallPlan& operator=(const CallPlan&) = delete;

    const std::vector<CallFile>& files() const;
    std::size_t sliceCount() const;
    // Input bytes of all the files read.
    std::uint64_t byteCount() const;
    // The files read, by device and inode, which an output must not replace.
    std::vector<FileIdentity> identities() const;

    struct Data;
    const Data& data() const { return *data_; }

  private:
    std::unique_ptr<Data> data_;
};

// Reads the slices of a plan. Not thread-safe: one per thread.
class CallSliceReader {
  public:
    explicit CallSliceReader(const CallPlan& plan);
    ~CallSliceReader();
    CallSliceReader(const CallSliceReader&) = delete;
    CallSliceReader& operator=(const CallSliceReader&) = delete;

    // The calls of slice `slice`, in record order; `visit` returns false to stop. False when
    // it did. Progress is told the bytes read.
    bool read(std::size_t slice, const std::function<bool(const Call&)>& visit,
              Progress* progress = nullptr);
    // The input bytes the last read() took.
    std::uint64_t bytesRead() const;
    // The bytes of the record of the call last visited, valid during the visit.
    Bytes lastRecord() const;
    std::uint64_t lastOffset() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tallyscope
