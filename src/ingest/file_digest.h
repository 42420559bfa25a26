// A file's identity by its content: the SHA-256 of its bytes, which survives renames, moves and
// other spellings of its path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallyscope {

struct FileDigest {
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t size = 0;
    // The digest of the first `prefixLength` bytes, when asked for and the file holds them.
    std::optional<std::string> prefixSha256;
};

// Reads the file at `path` in large sequential reads, its first `limit` bytes when given (the
// bytes an index of it covers, though more be written meanwhile). Throws FileOpenError or
// FileReadError.
FileDigest digestFile(const std::string& path, std::optional<std::uint64_t> prefixLength = {},
                      std::optional<std::uint64_t> limit = {});

}  // namespace tallyscope
