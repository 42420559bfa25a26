// The cell buffer: growth past its first capacity, copies, and the std::string subset it offers.
#include "formatters/cell_text.h"

#include <gtest/gtest.h>

#include "formatters/formatters.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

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
    CellText copy(text);
    text.clear();
    EXPECT_EQ(copy.view(), expected);
    EXPECT_TRUE(text.empty());
    copy.resize(3);
    EXPECT_EQ(copy.view(), expected.substr(0, 3));
    copy.resize(5);
    EXPECT_EQ(copy.view(), expected.substr(0, 3) + std::string(2, '\0'));
    copy.append(nullptr, 0);  // an empty piece may come with no storage
    EXPECT_EQ(copy.size(), 5u);
}

TEST(CellText, FormattersWriteTheSameTextAsToAString) {
    const std::uint8_t bytes[] = {0x21, 0x43, 0xC5, 0x0A, 0xFF, 0x00};
    CellText cell;
    std::string plain;
    FormatBcdLowFirst(Bytes(bytes), 6, cell);
    FormatBcdLowFirst(Bytes(bytes), 6, plain);
    FormatHexBytes0x(Bytes(bytes), 6, cell);
    FormatHexBytes0x(Bytes(bytes), 6, plain);
    FormatIPv4(Bytes(bytes), cell);
    FormatIPv4(Bytes(bytes), plain);
    EXPECT_EQ(cell.view(), plain);
    EXPECT_EQ(plain,
              "12345#0"
              "0x2143C50AFF00"
              "33.67.197.10");
}

}  // namespace
}  // namespace tallyscope
