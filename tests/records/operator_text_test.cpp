// The AMA and CAMA text lines: field text trimming, coverage, and the framing that lets the last
// line lack its line end.
#include "records/builtin_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::decode;

// Characters in a line without its line end. The tests add 2 where a record also holds the CR and
// LF.
constexpr std::size_t kAmaLine = 284;
constexpr std::size_t kCamaLine = 257;

// Spaces stand for unused fields here, not zeros, because a zero byte cuts a field's text short.
ByteVector blankLine(std::size_t length) {
    return ByteVector(length, ' ');
}

TEST(LayoutAmaText, TitlesAndCoverage) {
    struct Expect {
        // A reference, so the table points at the built-in layouts and does not copy them.
        const Layout& layout;
        std::size_t columns;
        std::size_t characters;
        std::string_view last;
    };
    const Expect layouts[] = {
        {TitleTableAMAText(), 61, kAmaLine, "STD-CALL-DURATN-SEC"},
        {TitleTableCAMAText(), 52, kCamaLine, "STD-CALL-DURATN-SPICEC"},
    };
    for (const Expect& e : layouts) {
        const auto titles = e.layout.titles();
        ASSERT_EQ(titles.size(), e.columns) << e.layout.name();
        EXPECT_EQ(titles[0], "TOLL-SRCE-CD");
        EXPECT_EQ(titles[6], "REC-TYP");
        EXPECT_EQ(titles.back(), e.last);
        for (const Field& field : e.layout.fields()) {
            EXPECT_EQ(field.decoding, Decoding::FieldText) << field.title;
        }
        // The fields must follow each other without a gap and end at the line's character count,
        // leaving the line end outside any column.
        test::expectFieldsBackToBack(e.layout, e.characters);
    }
}

TEST(LayoutAmaText, BlankLinesGiveEmptyRows) {
    for (const Layout* layout : {&TitleTableAMAText(), &TitleTableCAMAText()}) {
        // Tells the two layouts apart by address, which works because the functions return
        // references to lasting objects.
        const std::size_t line = layout == &TitleTableAMAText() ? kAmaLine : kCamaLine;
        ByteVector record = blankLine(line + 2);
        // The line end sits behind the last field. If a field were too long it would reach these
        // bytes, though trimming would hide them, so the coverage test above is the one that
        // catches that.
        record[line] = '\r';
        record[line + 1] = '\n';
        const Row row = decode(*layout, record);
        ASSERT_EQ(row.cellCount(), layout->columnCount());
        for (std::size_t c = 0; c < row.cellCount(); ++c) {
            EXPECT_EQ(row.cell(c), "") << layout->name() << " column " << c;
        }
    }
}

struct TextCase {
    bool cama;
    std::size_t offset;
    // A std::string and not a C string, because some cases contain zero bytes.
    std::string text;
    std::size_t column;
    std::string expected;
};

TEST(LayoutAmaText, FieldTextCases) {
    // The text is cut at the first zero and then trimmed at both ends, so "12", a zero and "45"
    // give "12", a leading zero gives nothing, and the blank inside "1 2" stays. Those cases pass
    // an explicit length, since a C string would end at the zero. Their literals are split because
    // digits directly after the escape would be read as part of it.
    const std::vector<TextCase> cases = {
        {false, 76, "  12 ", 17, "12"},
        {false, 76, "1 2  ", 17, "1 2"},
        {false, 76,
         std::string("12\0"
                     "45",
                     5),
         17, "12"},
        {false, 76,
         std::string("\0"
                     "1234",
                     5),
         17, ""},
        {false, 76, "\t12\r ", 17, "12"},
        {false, 76,
         "\x01"
         "7\x1F  ",
         17, "7"},
        {false, 76, "\xB2\xE2\xCA\xD4 ", 17, "\xB2\xE2\xCA\xD4"},  // GBK bytes pass unchanged
        {false, 76,
         "\x7F"
         "12  ",
         17,
         "\x7F"
         "12"},  // only codes 0 to 32 trimmed
        {false, 105, "\t", 24, ""},
        {false, 105, "Y", 24, "Y"},
        {false, 263, "20231201", 57, "20231201"},
        {false, 271, "235958", 58, "235958"},
        {false, 282, "07", 60, "07"},
        {true, 110, " 0815", 29, "0815"},
        {true, 94, "Y ", 21, "Y"},
        {true, 129,
         std::string("\0"
                     "ABCDEFGHIJKLM",
                     14),
         34, ""},
        {true, 255, "59", 51, "59"},
    };
    for (const TextCase& c : cases) {
        const Layout& layout = c.cama ? TitleTableCAMAText() : TitleTableAMAText();
        // The rest of the line is blank, so a text shorter than its field is followed by spaces
        // that the trimming must remove.
        ByteVector record = blankLine((c.cama ? kCamaLine : kAmaLine) + 2);
        test::putText(record, c.offset, c.text);
        EXPECT_EQ(decode(layout, record).cell(c.column), c.expected)
            << layout.name() << " column " << c.column;
    }
}

// The six characters before the time are filled with letters, so a column that started too early
// would show a letter. The hour starts at 140 + 6 = 146 and each part has two characters.
TEST(LayoutAmaText, ReleaseTimeIgnoresAnswerTime) {
    ByteVector record = blankLine(kAmaLine + 2);
    test::putText(record, 140, "XXYYZZ235958");
    const Row row = decode(TitleTableAMAText(), record);
    EXPECT_EQ(row.cell(40), "ZZ");
    EXPECT_EQ(row.cell(41), "23");
    EXPECT_EQ(row.cell(42), "59");
    EXPECT_EQ(row.cell(43), "58");
    ByteVector camaRecord = blankLine(kCamaLine + 2);
    test::putText(camaRecord, 94, "Y");
    const Row camaRow = decode(TitleTableCAMAText(), camaRecord);
    EXPECT_EQ(camaRow.cell(21), "Y");
    // The neighbour of the filled flag stays empty: the flag's text does not spill into the next
    // column.
    EXPECT_EQ(camaRow.cell(22), "");
}

// A file is n whole lines plus a tail; the tail is one more record when it holds the line's
// characters, even without the line end.
TEST(OperatorFraming, TextLinesMayLackTheirLineEnd) {
    struct FramingCase {
        int entry;
        std::size_t lines;
        std::size_t tail;
        // Expected row count, with the tail included when it counts as a record.
        std::uint64_t rows;
    };
    std::vector<FramingCase> cases;
    // Zero lines covers a file that consists of the tail alone or is empty.
    for (std::size_t n : {0u, 1u, 3u}) {
        cases.push_back({15, n, 0, n});
        cases.push_back({15, n, kAmaLine, n + 1});
        // One character short of a line, so the tail is not a record and is left out of the count.
        cases.push_back({15, n, kAmaLine - 1, n});
        // One character more, as when a line end is cut in half; it is still one record, not two.
        cases.push_back({15, n, kAmaLine + 1, n + 1});
        cases.push_back({16, n, 0, n});
        cases.push_back({16, n, kCamaLine, n + 1});
        cases.push_back({16, n, kCamaLine - 1, n});
    }
    test::TempDir dir;
    for (const FramingCase& c : cases) {
        const CatalogueEntry& entry = test::entry(c.entry);
        const std::size_t lineLength = c.entry == 15 ? kAmaLine : kCamaLine;
        std::string bytes;
        for (std::size_t i = 0; i < c.lines; ++i) {
            bytes += std::string(lineLength, '1') + "\r\n";
        }
        std::string tail(c.tail, '2');
        if (c.tail >= lineLength) {
            // Marks the end of the tail, so the check of the last cell proves that the final field
            // was read in full from a record without its line end.
            tail.replace(lineLength - 2, 2, "77");  // the last field of the line
        }
        bytes += tail;
        const std::string path = dir.write("lines.txt", bytes);
        const std::string what =
            "entry " + std::to_string(c.entry) + ", " + std::to_string(bytes.size()) + " bytes";
        OpenResult result = openFile(entry, path);
        ASSERT_TRUE(result.index) << what;
        EXPECT_FALSE(result.error) << what;
        ASSERT_EQ(result.index->rowCount(), c.rows) << what;
        // There is no last row to decode, and subtracting 1 from the unsigned count would wrap
        // round to a huge row number.
        if (c.rows == 0) {
            continue;
        }
        RecordDecoder decoder(*result.index, test::context());
        Row row;
        ASSERT_TRUE(decoder.decodeRow(c.rows - 1, row)) << what;
        // More rows than whole lines means that the last row came from the tail, which is filled
        // with 2 where the lines are filled with 1.
        const bool lastIsTail = c.rows > c.lines;
        EXPECT_EQ(row.cell(0), lastIsTail ? "22" : "11") << what;
        EXPECT_EQ(row.cell(entry.columnCount() - 1), lastIsTail ? "77" : "11") << what;
    }
}

TEST(OperatorFraming, BinaryFilesSkipTheirHeader) {
    struct FramingCase {
        int entry;
        std::size_t size;
        std::uint64_t rows;
    };
    // Rows are the whole records after the header: for entry 13, 105 + 2 * 64 + 10 bytes leave 138
    // after the header, which makes 2 records and 10 spare bytes. A file shorter than the header,
    // such as 100 bytes, must give 0 and not a wrapped-round count. Entry 12 has no header, so 762
    // bytes are already one row.
    const std::vector<FramingCase> cases = {
        {12, 0, 0},
        {12, 761, 0},
        {12, 762, 1},
        {12, 3 * 762 + 100, 3},
        {13, 100, 0},
        {13, 105 + 63, 0},
        {13, 105 + 64, 1},
        {13, 105 + 2 * 64 + 10, 2},
        {14, 104, 0},
        {14, 105 + 44, 1},
        {14, 105 + 3 * 44 + 43, 3},
    };
    test::TempDir dir;
    for (const FramingCase& c : cases) {
        const std::string path = dir.write("bill", std::string(c.size, '\0'));
        OpenResult result = openFile(test::entry(c.entry), path);
        // An index is expected even for the empty file and for one shorter than its header; such
        // files open with no rows.
        ASSERT_TRUE(result.index);
        EXPECT_EQ(result.index->rowCount(), c.rows) << "entry " << c.entry << ", " << c.size;
    }
}

}  // namespace
}  // namespace tallyscope
