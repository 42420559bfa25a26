// Which files of some folders changed: inotify where the system gives it, and a listing of the
// folders every so often for file systems that do not report changes (network mounts).
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace tallyscope {

class FolderChanges {
  public:
    explicit FolderChanges(const std::vector<std::string>& folders);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    struct Changes {
        bool any = false;                 // something changed in a folder
        std::set<std::string> renamedIn;  // finished files, by the usual convention
    };
    // Waits up to `timeout` for changes; returns at the first.
    Changes wait(std::chrono::milliseconds timeout);
    bool notifies() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::vector<std::pair<int, std::string>> watches_;  // descriptor, folder with separator
};

}  // namespace tallyscope
