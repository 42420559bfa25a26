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

}  // namespace
}  // namespace tallyscope
