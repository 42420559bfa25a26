/*
 * Owns the descriptor of one regular file and serves reads at explicit offsets, so there is no
 * shared file position to keep. The constructor opens and checks the file and records its
 * identity; size() and readAt() then ask the descriptor. Moving hands the descriptor over and
 * leaves -1 behind. A negative fd_ means no file: size() then gives 0 and readAt() reads nothing.
 */
#include "reader/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "reader/file_error.h"

namespace tallyscope {

RecordFile::RecordFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        throw FileOpenError(path);
    }
    struct stat info {};
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed by hand here.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw FileOpenError(path);
    }
    identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        identity_ = other.identity_;
    }
    return *this;
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::uint64_t RecordFile::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t RecordFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    std::size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    // pread may return less than asked. With 100 bytes wanted and 60 delivered, the next turn asks
    // for 40 at offset + 60.
    while (done < length && fd_ >= 0) {
        const ssize_t n =
            ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        // A signal interrupted the call before it read anything; done is unchanged, so the same
        // read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw FileReadError("Cannot read file " + path_ + ": " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tallyscope
