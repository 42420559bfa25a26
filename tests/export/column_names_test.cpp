// Column names made unique for the formats that key cells by name.
#include "export/column_names.h"

#include <gtest/gtest.h>

namespace tallyscope {
namespace {

TEST(ColumnNames, UniqueWithoutRegardToCaseAndApartFromTheFormatsOwn) {
    EXPECT_EQ(uniqueColumnNames({"reserved", "Reserved", "reserved", "", "_file", "reserved_2",
                                 "\xB1\xB1"},
                                {"_file", "_record"}),
              (std::vector<std::string>{"reserved", "Reserved_2", "reserved_3", "column_4",
                                        "_file_2", "reserved_2_2", "北"}));
}

}  // namespace
}  // namespace tallyscope
