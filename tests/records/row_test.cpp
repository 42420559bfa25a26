// Row::replaceCells against rows built afresh from the new texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/row.h"

namespace tallyscope {
namespace {

Row rowOf(const std::vector<std::string>& cells) {
    Row row;
    for (const std::string& cell : cells) {
        row.addCell(cell);
    }
    return row;
}

TEST(Row, ReplaceCellsMovesTheOthersOnce) {
    const std::vector<std::string> cells = {"13512345678", "0x1F", "", "075512345678", "tail"};
    struct Case {
        std::vector<std::uint32_t> columns;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {{0}, {""}},                                   // the first, shorter
        {{4}, {"a much longer tail than before"}},     // the last, longer
        {{0, 3}, {"e3e410bfd3aafa5c", ""}},            // longer, then shorter
        {{1, 2, 3}, {"", "filled", "075*********"}},   // an empty cell filled, one the same
        {{0, 1, 2, 3, 4}, {"a", "b", "c", "d", "e"}},  // every cell
        // Pieces moving both ways in one row: left of a shorter cell, right of longer ones.
        {{0, 1, 3}, {"", "0x1F and more", "075512345678075512345678"}},
        {{0, 2, 4}, {"13512345678 and more", "", "t"}},
        {{0, 1, 2, 3}, {"", "0x1F, 0x2F, 0x3F", "", "a longer number 075512345678"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Row row = rowOf(cells);
        std::vector<std::string_view> texts(c.texts.begin(), c.texts.end());
        row.replaceCells(c.columns, texts);
        std::vector<std::string> expected = cells;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            expected[c.columns[i]] = c.texts[i];
        }
        const Row fresh = rowOf(expected);
        ASSERT_EQ(row.cellCount(), fresh.cellCount());
        EXPECT_EQ(row.joined(row.cellCount()), fresh.joined(fresh.cellCount()));
        for (std::size_t col = 0; col < cells.size(); ++col) {
            EXPECT_EQ(row.cell(col), expected[col]);
        }
    }
}

}  // namespace
}  // namespace tallyscope
