/*
 * Gives standard input a path that can be opened like any other file's. path() does the work on
 * its first successful call and keeps the result in path_, which later calls return, so a pipe is
 * drained once. A regular file is named by descriptor 0 itself; other input is copied chunk by
 * chunk into a file without a name, reachable through spool_ alone. That descriptor stays open
 * until the object is destroyed, so the object must outlive the use of the path.
 */
#include "cli/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cli/standard_descriptors.h"

namespace tallyscope {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // A TMPDIR set to the empty string counts as unset.
    return folder && *folder ? folder : "/tmp";
}

// An unnamed file in `folder`: gone with the process whatever way it ends.
int unnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
    // A file system without O_TMPFILE support makes this fail; the named file below is then tried
    // instead.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
#endif
    // mkstemp() writes the chosen name over the X's, so it needs a string of its own to change.
    std::string pattern = folder + "/.tallyscope-stdin-XXXXXX";
    const int named = ::mkstemp(pattern.data());
    if (named >= 0) {
        ::unlink(pattern.c_str());
    }
    return named;
}

// One write() may take part of the bytes: if 600,000 of 1,048,576 are taken, the next round offers
// the remaining 448,576.
void writeAll(int fd, const char* bytes, std::size_t length, const std::string& folder) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full disk.
        if (n <= 0) {
            throw std::runtime_error("Cannot keep standard input in " + folder + ": " +
                                     std::strerror(n < 0 ? errno : ENOSPC));
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace

StandardInput::~StandardInput() {
    if (spool_ >= 0) {
        ::close(spool_);
    }
}

const std::string& StandardInput::path(Progress* progress) {
    if (!path_.empty()) {
        return path_;
    }
    if (wasClosedAtStart(STDIN_FILENO)) {
        // What its descriptor holds now is /dev/null, not what the caller gave.
        throw std::runtime_error(std::string("Cannot read standard input: ") +
                                 std::strerror(EBADF));
    }
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        path_ = "/dev/fd/" + std::to_string(STDIN_FILENO);  // a file redirected: read in place
        return path_;
    }
    const std::string folder = temporaryFolder();
    spool_ = unnamedFile(folder);
    if (spool_ < 0) {
        throw std::runtime_error("Cannot keep standard input in " + folder + ": " +
                                 std::strerror(errno));
    }
    auto chunk = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.get(), kCopyChunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error(std::string("Cannot read standard input: ") +
                                     std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        writeAll(spool_, chunk.get(), static_cast<std::size_t>(n), folder);
        if (progress) {
            progress->advance(static_cast<std::uint64_t>(n));
        }
    }
    // Set after the last byte is copied, so a failed copy leaves path_ empty and isStandardInput()
    // false.
    path_ = "/dev/fd/" + std::to_string(spool_);
    return path_;
}

}  // namespace tallyscope
