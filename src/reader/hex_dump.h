// A hex dump of a record: 16 bytes a line, "OOOOOO  XX XX ...  text", with a record's byte
// found at a known line and column, so that a view can point at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallyscope {

constexpr std::uint32_t kHexDumpBytesPerLine = 16;

// Lines ended by "\n"; bytes outside 0x20-0x7E show as "." in the text part.
std::string hexDump(const std::uint8_t* bytes, std::size_t count);

// Where in its line (offset / kHexDumpBytesPerLine) a byte's two hex digits and its text
// character stand.
constexpr int hexDumpHexColumn(std::uint32_t offset) {
    return 8 + 3 * static_cast<int>(offset % kHexDumpBytesPerLine);
}
constexpr int hexDumpTextColumn(std::uint32_t offset) {
    return 8 + 3 * static_cast<int>(kHexDumpBytesPerLine) + 1 +
           static_cast<int>(offset % kHexDumpBytesPerLine);
}
// The byte shown at a line and column; nullopt for the offset column and the gaps.
std::optional<std::uint32_t> hexDumpOffsetAt(std::uint32_t line, std::uint32_t column);

}  // namespace tallyscope
