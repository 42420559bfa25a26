// A record file opened read-only, read with positional reads.
#pragma once

#include <cstdint>
#include <string>

namespace tallyscope {

// The device and inode of a file: two paths name the same file when these match.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class RecordFile {
  public:
    RecordFile() = default;
    // Throws FileOpenError when the path cannot be opened for reading. Opening never blocks on
    // a FIFO or device: such paths are refused.
    explicit RecordFile(const std::string& path);
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    std::uint64_t size() const;
    FileIdentity identity() const { return identity_; }
    // Reads up to `length` bytes at `offset`; returns how many were read (short at end of file
    // or when the file shrank). Throws FileReadError when the system reports a read error.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t length) const;

  private:
    int fd_ = -1;
    std::string path_;
    FileIdentity identity_;
};

}  // namespace tallyscope
