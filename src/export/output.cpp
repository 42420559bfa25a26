#include "export/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "reader/temporary_names.h"

namespace tallyscope {
namespace {

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw WriteError(name, n < 0 ? std::strerror(errno) : "short write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A pipe holds 64 KB unless asked for more: the writer then stops and waits for the reader
// every 64 KB, and on a busy machine each of those waits costs a turn of the scheduler. A pipe
// of 1 MB (the most Linux grants without privilege by default) takes a whole buffer at once.
void widenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    constexpr int kPipeBytes = 1 << 20;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) &&
        ::fcntl(fd, F_GETPIPE_SZ) < kPipeBytes) {
        ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);  // a refusal leaves the pipe as it was
    }
#else
    (void)fd;
#endif
}

}  // namespace

DescriptorOutput::DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    widenPipe(fd_);
}

void DescriptorOutput::writeOut(std::string_view bytes) {
    writeAll(fd_, bytes, name_);
}

void checkTarget(const std::string& path, const std::vector<FileIdentity>& inputs) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return;
    }
    const FileIdentity target{static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)};
    if (std::find(inputs.begin(), inputs.end(), target) != inputs.end()) {
        throw WriteError(path, "it is one of the input files");
    }
    // A rename would replace a file the caller may not write, as long as the folder is
    // writable; refuse as a plain write would.
    if (::access(path.c_str(), W_OK) != 0) {
        throw WriteError(path, std::strerror(errno));
    }
}

FileOutput::FileOutput(std::string path, const std::vector<FileIdentity>& inputs)
    : path_(std::move(path)) {
    checkTarget(path_, inputs);
    struct stat info {};
    const bool exists = ::stat(path_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or FIFO cannot be replaced: write it in place.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            throw WriteError(path_, std::strerror(errno));
        }
        widenPipe(fd_);
        return;
    }
    // Registered before it exists, so that no moment passes in which a signal would leave it.
    tempPath_ = temporaryPattern(path_);
    registration_.emplace(tempPath_.c_str());
    fd_ = ::mkstemp(tempPath_.data());
    if (fd_ < 0 && errno == ENAMETOOLONG) {
        registration_.reset();
        tempPath_ = shortTemporaryPattern(path_);  // a long name leaves no room for the mark
        registration_.emplace(tempPath_.c_str());
        fd_ = ::mkstemp(tempPath_.data());
    }
    if (fd_ < 0) {
        const int error = errno;
        registration_.reset();
        tempPath_.clear();
        throw WriteError(path_, std::strerror(error));
    }
    // mkstemp makes 0600; give the file the mode a plain create would, or the old file's.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

FileOutput::~FileOutput() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
    }
    registration_.reset();
}

void FileOutput::writeOut(std::string_view bytes) {
    writeAll(fd_, bytes, path_);
    written_ += bytes.size();
#ifdef SYNC_FILE_RANGE_WRITE
    // Start writing the finished part to disk now, so that the sync before the rename has
    // little left to wait for and the disk works while records are decoded.
    if (!tempPath_.empty() && written_ - started_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
}

void FileOutput::commit() {
    if (committed_) {
        return;  // already final: a second commit changes nothing
    }
    flush();
    if (tempPath_.empty()) {
        committed_ = true;
        return;
    }
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        throw WriteError(path_, std::strerror(errno));
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        throw WriteError(path_, std::strerror(errno));
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        throw WriteError(path_, std::strerror(errno));
    }
    committed_ = true;
    registration_.reset();
}

}  // namespace tallyscope
