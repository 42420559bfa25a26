// The record hex dump and where each byte stands in it.
#include "reader/hex_dump.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyscope {
namespace {

// Pins the layout of the hex dump and checks the column functions against it. The first test
// compares whole text, including the padding of a part line and the empty result for no bytes. The
// second takes each offset to its two columns, reads the dump there, and maps line and column back
// to the same offset.
TEST(HexDump, SixteenBytesALineWithTheirText) {
    std::vector<std::uint8_t> bytes(18);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x3F + i);
    }
    // Replaces 0x40 with a byte that has no printable form, so the text column must show a dot.
    bytes[1] = 0x00;
    EXPECT_EQ(hexDump(bytes.data(), bytes.size()),
              "000000  3F 00 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E  ?.ABCDEFGHIJKLMN\n"
              "000010  4F 50                                            OP\n");
    EXPECT_EQ(hexDump(bytes.data(), 0), "");
}

TEST(HexDump, EveryByteIsFoundWhereItStands) {
    std::vector<std::uint8_t> bytes(40, 0x41);
    const std::string dump = hexDump(bytes.data(), bytes.size());
    const std::size_t lineLength = dump.find('\n') + 1;
    for (std::uint32_t offset = 0; offset < bytes.size(); ++offset) {
        const std::uint32_t line = offset / kHexDumpBytesPerLine;
        const auto hex = static_cast<std::uint32_t>(hexDumpHexColumn(offset));
        const auto text = static_cast<std::uint32_t>(hexDumpTextColumn(offset));
        EXPECT_EQ(dump.substr(line * lineLength + hex, 2), "41") << offset;
        EXPECT_EQ(dump[line * lineLength + text], 'A') << offset;
        EXPECT_EQ(hexDumpOffsetAt(line, hex), offset);
        EXPECT_EQ(hexDumpOffsetAt(line, hex + 1), offset);
        EXPECT_EQ(hexDumpOffsetAt(line, text), offset);
    }
    EXPECT_EQ(hexDumpOffsetAt(0, 0), std::nullopt);  // the offset column
    EXPECT_EQ(hexDumpOffsetAt(0, static_cast<std::uint32_t>(hexDumpHexColumn(0)) + 2),
              std::nullopt);  // the blank between two bytes
}

}  // namespace
}  // namespace tallyscope
