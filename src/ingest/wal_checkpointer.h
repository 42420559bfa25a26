// Copies an SQLite database's write-ahead log into the database on a thread and connection of
// its own, after each commit, so that the next file's load goes on meanwhile instead of
// waiting for the copy inside its predecessor's commit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace tallyscope {

class WalCheckpointer {
  public:
    // Opens its own connection to the database `path`, already in WAL mode. Throws WriteError.
    explicit WalCheckpointer(const std::string& path);
    // Finishes the checkpoint asked for, then stops.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // After a commit: copies what the log holds, soon.
    void request();
    // Returns once every checkpoint asked for has run.
    void waitUntilDone();

  private:
    void run();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;    // a checkpoint is due
    bool running_ = false;  // one is being made
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tallyscope
