// The cell buffer: growth past its first capacity, copies, and the std::string subset it offers.
#include "formatters/cell_text.h"

#include <gtest/gtest.h>

#include "formatters/formatters.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

// Makes the same changes to a `CellText` and a `std::string` and compares them at the end. The
// single characters and the xyz pieces alone come to 20000 + 2858 * 3 = 28574 bytes.
TEST(CellText, GrowsAndKeepsWhatItHolds) {
    CellText text;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        text.push_back(c);
        expected.push_back(c);
        if (i % 7 == 0) {
            text.append("xyz", 3);
            expected.append("xyz");
        }
        if (i % 11 == 0) {
            appendSmallDecimal(text, static_cast<unsigned>(i % 1000));
            expected.append(std::to_string(i % 1000));
        }
    }
    EXPECT_EQ(text.view(), expected);
    // The original is cleared after copying, so the copy must hold its own text.
    CellText copy(text);
    text.clear();
    EXPECT_EQ(copy.view(), expected);
    EXPECT_TRUE(text.empty());
    copy.resize(3);
    EXPECT_EQ(copy.view(), expected.substr(0, 3));
    // Growing again fills with zero bytes; the letters cut off before must not come back.
    copy.resize(5);
    EXPECT_EQ(copy.view(), expected.substr(0, 3) + std::string(2, '\0'));
    copy.append(nullptr, 0);  // an empty piece may come with no storage
    EXPECT_EQ(copy.size(), 5u);
}

TEST(CellText, FormattersAppendAcrossGrowth) {
    // Started just short of the first capacity, so the formatters' text crosses a growth.
    const std::uint8_t bytes[] = {0x21, 0x43, 0xC5, 0x0A, 0xFF, 0x00};
    CellText cell;
    // 4090 characters and the 7 of the first formatter make 4097, just past 4096.
    const std::string filler(4090, 'f');
    cell.append(filler);
    FormatBcdLowFirst(Bytes(bytes), 6, cell);
    FormatHexBytes0x(Bytes(bytes), 6, cell);
    // Only the first four bytes are used: 0x21, 0x43, 0xC5 and 0x0A are 33, 67, 197 and 10.
    FormatIPv4(Bytes(bytes), cell);
    EXPECT_EQ(cell.view(), filler +
                               "12345#0"
                               "0x2143C50AFF00"
                               "33.67.197.10");
}

TEST(CellText, DecimalsAtTheLimitsOfTheirTypes) {
    const std::vector<std::pair<std::string, std::string>> cases = [] {
        std::vector<std::pair<std::string, std::string>> made;
        // Generic, so each value reaches `appendDecimal` and `std::to_string` in its own type.
        auto add = [&](auto value) {
            CellText text;
            appendDecimal(text, value);
            made.emplace_back(text.str(), std::to_string(value));
        };
        add(0);
        add(9);
        add(10);
        add(99);
        add(100);
        add(4294967295u);
        // Written as a subtraction because 2147483648 does not fit a 32-bit int. The smallest
        // value has no positive counterpart in its type, so plain negation would overflow.
        add(static_cast<std::int32_t>(-2147483647 - 1));
        add(std::int64_t{-9223372036854775807 - 1});
        add(std::uint64_t{18446744073709551615u});
        add(-1);
        return made;
    }();
    for (const auto& [written, expected] : cases) {
        EXPECT_EQ(written, expected);
    }
}

}  // namespace
}  // namespace tallyscope
