/*
 * Checks the formatters that turn raw time bytes into cell text. Each test runs a table of byte
 * lists through one formatter and compares the whole cell. Together the tables fix that numbers
 * are written without leading zeros or range checks, that surplus bytes are ignored, and what is
 * shown when bytes are missing.
 */
#include "formatters/ama_times.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyscope {
namespace {

using ByteList = std::vector<std::uint8_t>;

Bytes view(const ByteList& bytes) {
    return Bytes(bytes.data(), bytes.size());
}

TEST(AmaTimes, CallStartTime) {
    // With two bytes only the date is written, without a trailing space.
    const std::vector<std::pair<ByteList, const char*>> cases = {
        {{0x0C, 0x1F, 0x17, 0x3B, 0x3B}, "12-31 23:59:59"},
        {{0, 0, 0, 0, 0}, "0-0 0:0:0"},
        {{0xFF, 0x00, 0x63, 0x3C, 0xC8}, "255-0 99:60:200"},  // no range is checked
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, "1-2 3:4:5"},  // only five bytes are read
        {{0x01, 0x02}, "1-2"},
    };
    for (const auto& [bytes, expected] : cases) {
        CellText out;
        // The x put in first shows that the formatter appends and does not replace what the cell
        // holds.
        out.append("x");
        FormatCallStartTime(view(bytes), out);
        EXPECT_EQ(out.view(), std::string("x") + expected);
    }
}

TEST(AmaTimes, MinutesSeconds) {
    struct Case {
        ByteList minutes;
        std::uint8_t seconds;
        bool bigEndian;
        const char* expected;
    };
    // The byte order changes only the minutes: 00 0C is 12 with the high byte first and 12 * 256 =
    // 3072 with the low byte first.
    const std::vector<Case> cases = {
        {{0x00, 0x0C}, 5, true, "12minutes 5seconds"},
        {{0x00, 0x0C}, 5, false, "3072minutes 5seconds"},
        {{0x00, 0x00}, 0, true, "0minutes 0seconds"},
        {{0xFF, 0xFF}, 255, true, "65535minutes 255seconds"},
        {{0x01, 0x00}, 60, false, "1minutes 60seconds"},
        {{0x01}, 7, true, ""},  // a minutes word cut short shows nothing
    };
    for (const Case& c : cases) {
        CellText out;
        FormatMinutesSeconds(view(c.minutes), c.seconds, c.bigEndian, out);
        EXPECT_EQ(out.view(), c.expected);
    }
}

TEST(AmaTimes, ThreeDecimals) {
    const std::vector<std::pair<ByteList, const char*>> cases = {
        {{0x17, 0x3B, 0x3B}, "23:59:59"},    {{0x01, 0x02, 0x03}, "1:2:3"},
        {{0x00, 0x00, 0x00}, "0:0:0"},       {{0xFF, 0x80, 0x0A}, "255:128:10"},
        {{0x01, 0x02, 0x03, 0x04}, "1:2:3"},
    };
    // A fourth byte changes nothing.
    for (const auto& [bytes, expected] : cases) {
        CellText out;
        FormatThreeDecimals(view(bytes), out);
        EXPECT_EQ(out.view(), expected);
    }
}

}  // namespace
}  // namespace tallyscope
