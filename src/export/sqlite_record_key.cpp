/*
 * Computes the hash that stands for a record's bytes, and the index names that tell which hash a
 * table uses.
 */
#include "export/sqlite_record_key.h"

#include <xxhash.h>

namespace tallyscope {

std::int64_t recordHash(RecordHashKind kind, Bytes bytes) {
    if (kind == RecordHashKind::Xxh3) {
        // SQLite integers are signed, so a hash with its top bit set is stored as a negative
        // number.
        return static_cast<std::int64_t>(XXH3_64bits(bytes.data(), bytes.size()));
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : bytes) {
        hash = (hash ^ b) * 0x100000001b3ULL;
    }
    return static_cast<std::int64_t>(hash);
}

std::string contentKeyName(const std::string& table, RecordHashKind kind) {
    return table + (kind == RecordHashKind::Xxh3 ? "_content_xxh3" : "_content_fnv1a");
}

std::string pathKeyName(const std::string& table) {
    return table + "_record";
}

}  // namespace tallyscope
