// Column names made unique for the formats that key cells by name.
#include "export/column_names.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace tallyscope {
namespace {

TEST(ColumnNames, UniqueWithoutRegardToCaseAndApartFromTheFormatsOwn) {
    EXPECT_EQ(uniqueColumnNames(
                  {"reserved", "Reserved", "reserved", "", "_file", "reserved_2", "\xB1\xB1"},
                  {"_file", "_record"}),
              (std::vector<std::string>{"reserved", "Reserved_2", "reserved_3", "column_4",
                                        "_file_2", "reserved_2_2", "北"}));
}

TEST(ColumnNames, XmlElementNamesKeepNamesAndMendTheRest) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"PartType             ", "PartType             "},  // blanks after a name are kept
        {"wBillVersion", "wBillVersion"},
        {"\xB1\xB1\xBA\xC5", "\xB1\xB1\xBA\xC5"},
        {"Calling number", "Calling_number"},
        {"a:b/c  ", "a_b_c  "},
        {"2nd part", "_2nd_part"},
        {" lead", "_lead"},
        {"", "_"},
        {"   ", "_   "},
    };
    for (const auto& [title, name] : cases) {
        EXPECT_EQ(xmlElementName(title), name) << title;
    }
}

TEST(ColumnNames, XmlElementNamesHoldOnlyCharactersNamesMayHold) {
    // GBK titles: their pairs are the characters they stand for.
    const std::pair<std::string_view, std::string_view> gbk[] = {
        {"\xB1\xB1\xBA\xC5", "\xB1\xB1\xBA\xC5"},  // 北号: letters
        {"un\xA8\x69nded", "un_nded"},             // U+2565, a box-drawing line
        {"a\x80z", "a_z"},                         // no GBK character
        {"\xFE\x80x", "_x"},                       // shaped like a pair, no character
        {"\xA1\xA4x", "_\xA1\xA4x"},               // U+00B7 may follow, not start
        {"x:y ", "x_y "},
    };
    for (const auto& [title, name] : gbk) {
        EXPECT_EQ(gbkXmlElementName(title), name) << title;
    }
    // The same characters in UTF-8.
    EXPECT_EQ(xmlElementName("un\xE2\x95\xA5nded"), "un_nded");
    EXPECT_EQ(xmlElementName("\xC2\xB7x"), "_\xC2\xB7x");
    EXPECT_EQ(xmlElementName("\xE5\x8C\x97"), "\xE5\x8C\x97");
}

}  // namespace
}  // namespace tallyscope
