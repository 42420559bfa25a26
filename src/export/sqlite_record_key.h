// How an SQLite table tells a record it holds already: by the record's offset in its file and
// a hash of its bytes. The path is left out, so the same file read by another spelling of its
// path, through a link, after a move or named twice is not stored again.
#pragma once

#include <cstdint>
#include <string>

#include "formatters/byte_order.h"

namespace tallyscope {

// The hash a table's record_hash column holds. Tables made since records are known by content
// hold XXH3 (ten times the speed of FNV-1a on records); tables made before hold FNV-1a and keep
// it, so that their rows still match the records they came from.
enum class RecordHashKind { Xxh3, Fnv1a };

std::int64_t recordHash(RecordHashKind kind, Bytes bytes);

// The name of the index on (file_offset, record_hash) that keys a table, which also tells the
// table's hash: "calls_content_xxh3", "calls_content_fnv1a".
std::string contentKeyName(const std::string& table, RecordHashKind kind);

// The index on (source_file, file_offset, record_hash) by which converters before content
// identity keyed a table; such a table's hashes are FNV-1a.
std::string pathKeyName(const std::string& table);

}  // namespace tallyscope
