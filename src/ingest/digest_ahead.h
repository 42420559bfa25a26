// The digest of the file a run takes next, made on a thread of its own while the current file
// loads, so that the next file need not wait for the read of all its bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "ingest/file_digest.h"

namespace tallyscope {

class DigestAhead {
  public:
    // Starts the digest of the whole file `path`, unless one is made for it already.
    void start(const std::string& path);
    // The digest made ahead of `path` when it covers exactly its first `size` bytes and the
    // file is still as it was read (the same file, size and time); nullopt otherwise.
    std::optional<FileDigest> take(const std::string& path, std::uint64_t size);
    ~DigestAhead();

  private:
    struct Ahead {
        std::string path;
        std::future<std::optional<FileDigest>> digest;  // nullopt: the file changed meanwhile
        struct stat before {};
    };
    std::optional<Ahead> ahead_;
};

}  // namespace tallyscope
