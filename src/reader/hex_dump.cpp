/*
 * Renders bytes as dump lines and maps a line and column of such a dump back to a byte offset.
 * Both directions must agree on the columns: hex digits start at 8 and text at 57.
 */
#include "reader/hex_dump.h"

#include "formatters/text_append.h"

namespace tallyscope {

std::string hexDump(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; at += kHexDumpBytesPerLine) {
        const std::size_t line = std::min<std::size_t>(kHexDumpBytesPerLine, count - at);
        // Six digits and two spaces put the first byte at column 8.
        appendHexDigits(text, at, 6);
        text += "  ";
        for (std::size_t i = 0; i < kHexDumpBytesPerLine; ++i) {
            if (i < line) {
                appendHexByte(text, bytes[at + i]);
                text += ' ';
            } else {
                // Pads a short last line so that its text part starts in the usual column.
                text += "   ";
            }
        }
        text += ' ';
        for (std::size_t i = 0; i < line; ++i) {
            const std::uint8_t b = bytes[at + i];
            text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        }
        text += '\n';
    }
    return text;
}

std::optional<std::uint32_t> hexDumpOffsetAt(std::uint32_t line, std::uint32_t column) {
    const auto hexStart = static_cast<std::uint32_t>(hexDumpHexColumn(0));
    const auto textStart = static_cast<std::uint32_t>(hexDumpTextColumn(0));
    std::uint32_t inLine = 0;
    if (column >= textStart && column < textStart + kHexDumpBytesPerLine) {
        inLine = column - textStart;
    } else if (column >= hexStart && column < hexStart + 3 * kHexDumpBytesPerLine &&
               (column - hexStart) % 3 != 2) {
        inLine = (column - hexStart) / 3;
    } else {
        return std::nullopt;
    }
    return line * kHexDumpBytesPerLine + inLine;
}

}  // namespace tallyscope
