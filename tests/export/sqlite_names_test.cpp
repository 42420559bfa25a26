// The SQLite table a record file type's rows go into.
#include <gtest/gtest.h>

#include "export/sqlite_export.h"
#include "reader/catalogue.h"

namespace tallyscope {
namespace {

TEST(SqliteExport, TableNamedAfterTheEntry) {
    struct Case {
        std::string_view text;
        std::string table;
    };
    // Letters become lower case and each run of other characters one underscore, with none left at
    // the ends. A leading digit gets t_ in front, as does the prefix sqlite_, which SQLite
    // reserves. When nothing remains, the name is records.
    const std::vector<Case> cases = {
        {"HALVEX CX1 -TOLVANE - AMA", "halvex_cx1_tolvane_ama"},
        {"VELKOR ", "velkor"},
        {"HALVEX CX1 V2.0.1.03R2 SC863", "halvex_cx1_v2_0_1_03r2_sc863"},
        {"TM bill's format of Norvane", "tm_bill_s_format_of_norvane"},
        {"02GB", "t_02gb"},
        {"SQLite master", "t_sqlite_master"},
        {" - ", "records"},
    };
    for (const Case& c : cases) {
        CatalogueEntry entry;
        entry.text = c.text;
        EXPECT_EQ(sqliteTableName(&entry), c.table) << c.text;
    }
    // No entry at all gives the same fallback name.
    EXPECT_EQ(sqliteTableName(nullptr), "records");
}

}  // namespace
}  // namespace tallyscope
