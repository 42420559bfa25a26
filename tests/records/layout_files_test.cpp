// The layout files as a reviewer reads them: each parses, numbers its columns from 0, keeps every
// field inside its record, and repeats shared runs of fields exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "records/builtin_layouts.h"
#include "records/decodings.h"
#include "records/embedded_layouts.h"
#include "records/layout_file.h"

namespace tallyscope {
namespace {

// The column numbers that start the column lines of a layout file's text.
std::vector<unsigned> columnNumbers(std::string_view text) {
    std::vector<unsigned> numbers;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end;
        const auto words = splitLayoutLine(text.substr(begin, end - begin), "");
        if (!words.empty() && !words[0].quoted && words[0].text[0] >= '0' &&
            words[0].text[0] <= '9') {
            numbers.push_back(*parseLayoutNumber(words[0].text, 0xFFFF));
        }
        begin = end + 1;
    }
    return numbers;
}

TEST(LayoutFiles, EveryBuiltInFileParsesWithItsColumnsInOrder) {
    std::size_t layouts = 0;
    for (const EmbeddedLayoutFile& file : EmbeddedLayoutFiles()) {
        if (!file.name.ends_with(".layout")) {
            continue;
        }
        ++layouts;
        const std::string name(file.name.substr(0, file.name.size() - 7));
        // Parsed again here, so a fault names its file and line in the test's output.
        EXPECT_NO_THROW(parseLayoutFile(name, file.name, std::string(file.text))) << file.name;
        const Layout* layout = findBuiltinLayout(name);
        ASSERT_NE(layout, nullptr) << file.name;
        const std::vector<unsigned> numbers = columnNumbers(file.text);
        ASSERT_EQ(numbers.size(), layout->columnCount()) << file.name;
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            EXPECT_EQ(numbers[c], c) << file.name;
        }
    }
    EXPECT_EQ(layouts, 15u);
}

TEST(LayoutFiles, EveryFieldLiesInsideItsRecord) {
    for (const Layout* layout : BuiltinLayouts()) {
        for (const Field& field : layout->fields()) {
            EXPECT_LE(std::size_t{field.offset} + field.size, layout->recordSize())
                << layout->name() << " " << field.title;
            EXPECT_EQ(fieldProblem(field, layout->recordSize()), "")
                << layout->name() << " " << field.title;
        }
    }
}

TEST(LayoutFiles, CatalogueEntriesNameTheirLayoutFiles) {
    ASSERT_EQ(Catalogue().size(), 22u);
    for (const CatalogueEntry& entry : Catalogue()) {
        const Layout* layout = findBuiltinLayout(entry.layoutName);
        ASSERT_NE(layout, nullptr) << entry.index;
        EXPECT_EQ(entry.layoutText, builtinLayoutText(entry.layoutName)) << entry.index;
        EXPECT_EQ(entry.columnCount(), layout->columnCount()) << entry.index;
        if (entry.framing == Framing::Fixed) {
            EXPECT_EQ(entry.layout, layout) << entry.index;
            EXPECT_EQ(entry.recordSize, layout->recordSize()) << entry.index;
        }
    }
}

bool sameShape(const Field& a, const Field& b) {
    return a.size == b.size && a.decoding == b.decoding && a.order == b.order &&
           a.shift == b.shift && a.mask == b.mask && a.digits == b.digits && a.kinds == b.kinds;
}

// `count` fields from column `a` of one layout and column `b` of another have the same shape,
// and lie at the same distance from each other.
void expectSameRun(const Layout& first, std::size_t a, const Layout& second, std::size_t b,
                   std::size_t count, bool sameTitles) {
    ASSERT_LE(a + count, first.columnCount()) << first.name();
    ASSERT_LE(b + count, second.columnCount()) << second.name();
    const int shift = second.fields()[b].offset - first.fields()[a].offset;
    for (std::size_t i = 0; i < count; ++i) {
        const Field& x = first.fields()[a + i];
        const Field& y = second.fields()[b + i];
        EXPECT_TRUE(sameShape(x, y) && y.offset - x.offset == shift)
            << first.name() << " column " << a + i << " and " << second.name() << " column "
            << b + i;
        if (sameTitles) {
            EXPECT_EQ(x.title, y.title) << first.name() << " column " << a + i;
        }
    }
}

TEST(LayoutFiles, SoftswitchRecordsShareTheirPrefixes) {
    // Titles differ in places (the family's own tests list where); offsets, sizes and decodings
    // do not.
    expectSameRun(TitleTable559(), 0, TitleTable715(), 0, 112, false);
    expectSameRun(TitleTable715(), 0, TitleTable863(), 0, 145, false);
    expectSameRun(TitleTable715(), 0, TitleTable898(), 0, 145, true);
    expectSameRun(TitleTable863(), 0, TitleTable898(), 0, 161, false);
}

TEST(LayoutFiles, MidRecordRepeatsItsRuns) {
    const Layout& mid = TitleTableMID();
    // Party numbers of 41 bytes: property, digits, Net, Lata, Noc, charge group, flag.
    for (std::size_t start : {12u, 19u, 27u, 35u, 90u}) {
        expectSameRun(mid, 5, mid, start, 7, false);
    }
    // The billed, translated and location numbers: number groups of 36 bytes.
    for (std::size_t start : {127u, 131u}) {
        expectSameRun(mid, 123, mid, start, 4, false);
    }
    expectSameRun(mid, 5, mid, 123, 4, false);
    // The two trunk sides of 76 bytes.
    expectSameRun(mid, 49, mid, 70, 17, false);
}

}  // namespace
}  // namespace tallyscope
