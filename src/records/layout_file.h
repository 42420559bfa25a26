// Reading a layout file: one line per column, plus the settings that say how records of the
// type are cut from a file. docs/layouts.md gives the syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.h"

namespace tallyscope {

// How files of a layout file's type are cut into records.
enum class RecordFraming : std::uint8_t {
    Fixed,  // a header, then records of the record size
    Text    // as Fixed, but the last record may lack its 2-byte line end
};

// A layout file that does not parse; what() is "PATH:LINE: message" (or "PATH: message" for
// what concerns the whole file).
class LayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LayoutFile {
    std::string text;  // the file as read
    Layout layout;
    // Settings only a file that stands for a record file type of its own gives; the built-in
    // files leave them to the catalogue.
    std::optional<std::string> entry;
    std::optional<std::uint32_t> header;
    std::optional<RecordFraming> framing;
};

// Parses `text`, read from `path` (used in messages only); the layout is called `name`.
// Throws LayoutError on the first line that is wrong.
LayoutFile parseLayoutFile(std::string name, std::string_view path, std::string text);

struct LayoutWord {
    std::string_view text;  // without its quotes
    bool quoted = false;
};

// The words of a layout or catalogue line: blank-separated, a "quoted" word may hold blanks,
// and a # outside quotes starts a comment. Throws LayoutError, `where` and the message, for
// a quote that is not closed.
std::vector<LayoutWord> splitLayoutLine(std::string_view line, const std::string& where);

// A decimal number, or hexadecimal after "0x"; nullopt for anything else or above `max`.
std::optional<std::uint32_t> parseLayoutNumber(std::string_view text, std::uint32_t max);

}  // namespace tallyscope
