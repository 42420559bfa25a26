/*
 * Opens a path, refuses what is not a regular file and returns the whole contents up to a size
 * limit. The type is checked on the open descriptor, not on the path, so the file checked is the
 * file read even if the path changes meanwhile. Failures become LayoutError, and the descriptor is
 * closed on every way out.
 */
#include "reader/layout_file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/layout_file.h"

namespace tallyscope {
namespace {

// Owns the descriptor. A copy would close the same number twice, so copying is ruled out; a
// negative one, from a failed open, is not closed.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device";
    }
    return "is not a regular file";
}

}  // namespace

std::string readLayoutFileText(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        throw LayoutError(path + ": cannot open: " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw LayoutError(path + ": cannot open: " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw LayoutError(path + ": " + kindOf(info.st_mode) + ", not a layout file");
    }
    // Read to the end, whatever the size said: a file may grow, and some report no size.
    std::string text(kMaxLayoutFileBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t n = ::pread(file.get(), text.data() + filled, text.size() - filled,
                                  static_cast<off_t>(filled));
        // A signal interrupted the read before any byte came; `filled` is unchanged, so the same
        // read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw LayoutError(path + ": cannot read: " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    // The buffer's one extra byte tells a file of exactly 1048576 bytes, which is accepted, from a
    // larger one.
    if (filled > kMaxLayoutFileBytes) {
        throw LayoutError(path + ": larger than 1 MiB, so not a layout file");
    }
    text.resize(filled);
    return text;
}

}  // namespace tallyscope
