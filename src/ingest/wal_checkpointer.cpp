#include "ingest/wal_checkpointer.h"

#include <sqlite3.h>

#include "export/output.h"

namespace tallyscope {

WalCheckpointer::WalCheckpointer(const std::string& path) {
    // One thread at a time uses the connection: this one, then the checkpoints' own.
    const int status =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
        sqlite3_close(db_);
        throw WriteError(path, reason);
    }
    // A connection finds the database in WAL mode only once it reads it; before that, a
    // checkpoint would do nothing.
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw WriteError(path, reason);
    }
    thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    sqlite3_close(db_);
}

void WalCheckpointer::request() {
    {
        const std::lock_guard lock(mutex_);
        asked_ = true;
    }
    changed_.notify_all();
}

void WalCheckpointer::waitUntilDone() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !asked_ && !running_; });
}

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return asked_ || stopping_; });
        if (!asked_) {
            return;
        }
        asked_ = false;
        running_ = true;
        lock.unlock();
        // Passive: it copies what it can without waiting for readers or writers, and leaves
        // the rest to the next one. A failure (another process checkpointing at the moment)
        // loses nothing: the log keeps the pages until a checkpoint copies them.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace tallyscope
