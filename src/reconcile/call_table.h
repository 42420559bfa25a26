// A table of calls made elsewhere (a partner's statement, another system's export, the calls
// table of `tallyscope-cli calls`): CSV with a header row in any common delimiter, UTF-8 or
// GBK, or JSON Lines, its columns mapped to the call's roles.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reader/progress.h"
#include "reconcile/call_side.h"
#include "reconcile/time_text.h"

namespace tallyscope {

enum class TableRole : std::uint8_t { Start, End, Duration, Calling, Called, Fee };
inline constexpr std::size_t kTableRoleCount = 6;
// "start", "end", "duration", "calling", "called", "fee".
std::string_view tableRoleName(TableRole role);

enum class TableEncoding { Auto, Utf8, Gbk };

struct CallTableOptions {
    // The column of each role; empty: the column named as the role, which the calls table has.
    std::array<std::string, kTableRoleCount> columns;
    TimeFormat timeFormat;
    DurationUnit durationUnit = DurationUnit::Seconds;
    TableEncoding encoding = TableEncoding::Auto;
    bool needCalling = true, needCalled = true;  // the numbers the key compares
    std::string mapOption = "--right-map";       // how messages tell users to name columns

    // Takes "start=Call Time,duration=Secs,calling=A,called=B"; throws std::invalid_argument
    // for an unknown role or an entry without '='.
    void setMap(std::string_view map);
};

struct BadValue {
    std::uint64_t line;
    TableRole role;
    std::string text;
};

struct CallTableReport {
    std::uint64_t rows = 0;
    std::string kind;                                        // "CSV, ';', GBK" or "JSON Lines"
    std::array<std::uint64_t, kTableRoleCount> badValues{};  // by role: texts that do not parse
    std::vector<BadValue> firstBad;                          // the first five of them
    std::uint64_t badLines = 0;  // JSON Lines that are no object, kept as unreadable calls
};

// The table's own faults: no header, no such column. The message names the file.
class TableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether the file reads as a table rather than record files: a .csv, .tsv, .jsonl or .ndjson
// name.
bool isTableFileName(std::string_view path);

// Adds each row of the table as a call of file `fileIndex` whose record is the row's line. A
// value that does not parse leaves the role empty and is named in the call's problems, so a
// call without a start or duration is kept as unreadable. Throws TableError, or
// std::runtime_error when the file cannot be read.
CallTableReport readCallTable(const std::string& path, std::uint32_t fileIndex,
                              const CallTableOptions& options, CallSide& side,
                              Progress* progress = nullptr);

}  // namespace tallyscope
