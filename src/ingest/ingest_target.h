// Where ingest loads files: a database that holds the records of each type in a table of its
// own and a ledger of the files loaded, each file's rows and its ledger row written in one
// transaction, so that a file is either wholly loaded and listed or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "ingest/call_table.h"

namespace tallyscope {

// What the ledger (table tallyscope_files) holds of one file content.
struct LedgerEntry {
    enum class Status { Loaded, Rejected };
    std::string sha256;  // the content's digest: the ledger's key
    std::uint64_t size = 0;
    std::string firstPath;  // the path it was first seen by
    int entry = -1;         // the catalogue entry it was read as; -1 when rejected
    std::uint64_t records = 0;
    std::string loadedAt;  // ISO 8601, UTC
    Status status = Status::Loaded;
    std::string reason;  // why it was rejected
};

// The target went away or refused work: the file's transaction was rolled back. Worth
// retrying later, unlike a WriteError.
class TargetUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class IngestTarget {
  public:
    virtual ~IngestTarget() = default;
    // How messages name the target: never with a password.
    virtual std::string describe() const = 0;
    // (Re)connects when needed. Throws TargetUnavailable.
    virtual void connect() = 0;
    virtual std::optional<LedgerEntry> findByDigest(const std::string& sha256) = 0;
    // The newest ledger entry first seen by `path`.
    virtual std::optional<LedgerEntry> findByPath(const std::string& path) = 0;

    enum class Outcome { Committed, AlreadyThere };
    // In one transaction: removes what `replaces` loaded (its rows and its ledger row), writes
    // every row `rows` gives (none for a rejected file) into the table of `titles` and
    // rows->entry(), with `calls` the file's calls into the calls table, and the ledger row
    // `entry` with its record count. AlreadyThere (and nothing written) when the ledger got the
    // digest meanwhile, from another loader.
    virtual Outcome commitFile(LedgerEntry& entry, const std::vector<std::string>& titles,
                               RowSource* rows, const LedgerEntry* replaces,
                               const CallFeed* calls = nullptr) = 0;
};

// The current time as the ledger writes it: "2026-12-25T05:30:00Z".
std::string ledgerTimeNow();

}  // namespace tallyscope
