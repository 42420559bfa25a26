/*
 * Watches folders through one inotify descriptor. wait() sleeps in poll, then drains the queued
 * events, noting that something happened and gathering the full paths of files renamed into a
 * folder. Without inotify it merely sleeps, and the caller has to list the folders itself.
 */
#include "ingest/folder_changes.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "reader/open_commands.h"

namespace tallyscope {

FolderChanges::FolderChanges(const std::vector<std::string>& folders) {
    // Non-blocking, because wait() reads until nothing is left and would otherwise hang on the
    // last read.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return;  // the rescans alone find the files
    }
    for (const std::string& folder : folders) {
        const int watch = inotify_add_watch(
            fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_ATTRIB);
        // A folder that cannot be watched is passed over, so its changes show only in the caller's
        // listings.
        if (watch >= 0) {
            watches_.emplace_back(watch, withTrailingSeparator(folder));
        }
    }
}

FolderChanges::~FolderChanges() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FolderChanges::Changes FolderChanges::wait(std::chrono::milliseconds timeout) {
    Changes changes;
    if (fd_ < 0) {
        ::usleep(static_cast<useconds_t>(std::min<long long>(timeout.count(), 1000) * 1000));
        return changes;
    }
    pollfd waiting{fd_, POLLIN, 0};
    // A timeout gives 0 and an interrupted wait -1; both count as no change.
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) {
        return changes;
    }
    changes.any = true;
    // Aligned because the events are read in place through a cast pointer.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_MOVED_TO) && event->len > 0) {
                for (const auto& [watch, folder] : watches_) {
                    if (watch == event->wd) {
                        changes.renamedIn.insert(folder + event->name);
                    }
                }
            }
            // Events vary in length: len counts the name with its padding and is 0 when there is
            // none.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changes;
}

}  // namespace tallyscope
