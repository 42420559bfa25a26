// The record files one call reads: the type resolved (by index, text or detection), the files
// and folders indexed, the range of records asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope::python {

// A wrong argument: raised in Python as ValueError.
class ArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// An input that cannot be opened or read ("Cannot open file PATH"): raised as OSError.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct InputRequest {
    std::vector<std::string> paths;  // files and folders, in order, as file-system bytes
    std::string type;                // an index, an entry text (or a unique part), or "auto"
    // "network", "host" (or "machine"); unset: network, or the detected order for "auto".
    std::optional<std::string> byteOrder;
    std::optional<std::string> today;  // YYYY-MM-DD; unset: today
};

struct OpenedInput {
    const CatalogueEntry* entry = nullptr;
    DecodeContext context;
    std::unique_ptr<RecordIndex> index;
};

// The entry a type argument names. Throws ArgumentError.
const CatalogueEntry& chooseEntry(const std::string& type);

// The entries of a type argument that may list several ("0,8,13"); empty for "auto". Throws
// ArgumentError for a name that matches no entry.
std::vector<int> entryList(const std::string& type);

// Resolves the type and indexes every file. Throws ArgumentError or InputError.
OpenedInput openInput(const InputRequest& request);

// Rows [first, end) of the input for a first record and an optional count, clamped to the
// records there are. Throws ArgumentError for a negative first record or count.
struct RowRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t size() const { return end - first; }
};
RowRange rowRange(const RecordIndex& index, std::int64_t firstRecord,
                  std::optional<std::int64_t> recordCount);

}  // namespace tallyscope::python
