// Reading layout files: what each line form gives, and one exact message per kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/layout_file.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// The layout text mixes a comment line, a trailing comment, a blank line, a CRLF line end and
// quoted words. The parsed fields are checked first, then a record is decoded with them, so a
// modifier that parses but has no effect on the cells still fails in the last check.
TEST(LayoutFile, SettingsColumnsAndModifiers) {
    const LayoutFile file = parseLayoutFile("mine", "mine.layout",
                                            "# a comment line\n"
                                            "entry \"My switch\"   # entry text\n"
                                            "header 16\r\n"
                                            "framing text\n"
                                            "record 12\n"
                                            "\n"
                                            "0 first 0 2 decimal order=little\n"
                                            "1 \"two words  \" 2 1 hex shift=4 mask=0xF width=1\n"
                                            "2 kinded 3 1 decimal kinds=0x10,0x30\n"
                                            "3 unkinded 4 1 decimal not-kinds=0x30\n"
                                            "4 rest 5 7 text\n");
    EXPECT_EQ(file.entry, "My switch");
    // This setting's line ends in "\r\n". The carriage return must not stay in the value, since
    // "16\r" would not read as a plain number.
    EXPECT_EQ(file.header, 16u);
    EXPECT_EQ(file.framing, RecordFraming::Text);
    const Layout& layout = file.layout;
    EXPECT_EQ(layout.name(), "mine");
    // The last column starts at 5 and has 7 bytes, so it ends at 12, exactly the record size.
    // Ending on the limit is accepted.
    EXPECT_EQ(layout.recordSize(), 12u);
    ASSERT_EQ(layout.columnCount(), 5u);
    const auto f = layout.fields();
    EXPECT_EQ(f[0].order, Order::Little);
    // Quotes keep the blank between the words and the two after them; without quotes a blank
    // separates the parts of the line.
    EXPECT_EQ(f[1].title, "two words  ");
    EXPECT_EQ(f[1].shift, 4);
    EXPECT_EQ(f[1].mask, 0xFu);
    EXPECT_EQ(f[1].digits, 1);
    EXPECT_EQ(f[2].kinds, kind(0x10) | kind(0x30));
    // An exclusion is stored as its complement: the set holds the other kinds, so a reader of the
    // field needs just one test, whether the record's kind is in the set.
    EXPECT_EQ(f[3].kinds, static_cast<KindSet>(kAllKinds & ~kind(0x30)));
    EXPECT_EQ(f[4].decoding, Decoding::FieldText);

    // Bytes 0x34 0x12 read low byte first give 0x1234, or 4660. 0xA5 shifted right by 4 gives
    // 0x0A, and the mask 0xF leaves A; masking before shifting would give 0. The text field stops
    // at the zero after "ab".
    const test::ByteVector record = {0x34, 0x12, 0xA5, 0x30, 0x30, 'a', 'b', 0, 0, 0, 0, 0};
    const Row row = test::decode(layout, record);
    // Both bytes at offsets 3 and 4 hold 0x30, yet one column shows 48 and the other is empty.
    // That is the pattern for a record of kind 0x30: it is in the first column's set and excluded
    // from the second's.
    EXPECT_EQ(row.joined(5), "4660,A,48,,ab");
}

// The four columns read the same byte 0xFF through different masks. The one with mask 0x100 must
// show 0: a mask cut down to 8 bits would become 0, and if that were then taken as no mask the
// column would show 255.
TEST(LayoutFile, AByteMaskKeepsOnlyItsBits) {
    const LayoutFile file = parseLayoutFile("masks", "masks.layout",
                                            "record 1\n"
                                            "0 all 0 1 decimal mask=0x1FF\n"
                                            "1 wide 0 1 decimal mask=0x1FE\n"
                                            "2 high 0 1 decimal mask=0x100\n"
                                            "3 low 0 1 decimal mask=0x0F\n");
    EXPECT_EQ(test::decode(file.layout, {0xFF}).joined(4), "255,254,0,15");
}

TEST(LayoutFile, EachMistakeGetsOneMessageWithFileAndLine) {
    struct Case {
        std::string text;
        // The whole text of the exception, so a change to the wording, the file name or the line
        // number breaks the case.
        std::string message;
    };
    const std::string head = "record 559\n";
    const std::vector<Case> cases = {
        {head + "0 a 0 2 bcdd\n", "x.layout:2: unknown decoding 'bcdd'"},
        {head + "0 a 557 6 hex-bytes\n",
         "x.layout:2: field ends at byte 563 but the record has 559"},
        {head + "0 0 2 decimal\n", "x.layout:2: column title missing"},
        {head + "0 \"  \" 0 2 decimal\n", "x.layout:2: column title missing"},
        {head + "0 a 0 2 decimal\n2 b 2 1 decimal\n",
         "x.layout:3: expected column 1, not '2': columns are numbered from 0 in order"},
        {head + "0 a 0 2\n",
         "x.layout:2: a column needs its number, title, offset, size and decoding"},
        {head + "0 a zero 2 decimal\n",
         "x.layout:2: offset 'zero' is not a number from 0 to 65535"},
        {head + "0 a 0 3 time2000ms\n",
         "x.layout:2: decoding 'time2000ms' needs a size of 5, not 3"},
        {head + "0 a 0 5 decimal\n",
         "x.layout:2: decoding 'decimal' needs a size of 1 to 4, not 5"},
        {head + "0 a 0 0 hex-bytes\n",
         "x.layout:2: decoding 'hex-bytes' needs a size of 1 or more, not 0"},
        {head + "0 a 0 3 hk-time\n",
         "x.layout:2: decoding 'hk-time' reads the day word in the 2 bytes before it, so its "
         "offset "
         "must be 2 or more"},
        {head + "0 a 0 1 decimal size=2\n",
         "x.layout:2: unknown modifier 'size=2' (modifiers: order=, shift=, mask=, width=, kinds=, "
         "not-kinds=, role=, unit=, answered-if=, failed-if=, note=, values=, personal)"},
        {head + "0 a 0 2 decimal order=middle\n",
         "x.layout:2: unknown byte order 'middle' (little, big or switch)"},
        {head + "0 a 0 1 decimal shift=32\n",
         "x.layout:2: shift '32' is not a number from 0 to 31"},
        {head + "0 a 0 1 hex width=9\n", "x.layout:2: width '9' is not a number from 0 to 8"},
        {head + "0 a 0 1 decimal width=2\n", "x.layout:2: decoding 'decimal' takes no width"},
        {head + "0 a 0 2 nibble-word mask=0xF\n",
         "x.layout:2: decoding 'nibble-word' takes no shift, mask or width"},
        {head + "0 a 0 1 decimal kinds=0x31\n",
         "x.layout:2: record kind '0x31' is not one of 0x00, 0x10, ... 0xF0"},
        {head + "0 \"a<b\" 0 1 decimal\n",
         "x.layout:2: column title 'a<b' holds a character titles cannot hold (< > & ' or a "
         "control code)"},
        {head + "0 \"open 0 1 decimal\n", "x.layout:2: quote not closed"},
        {head + "\"a\" 0 1 decimal\n",
         "x.layout:2: a line starts with a column number or a setting, not \"a\""},
        {"records 559\n",
         "x.layout:1: unknown setting 'records' (settings: record, entry, header, framing, values)"},
        {"record 0\n", "x.layout:1: record size '0' is not a number of bytes from 1 to 65535"},
        {"record 70000\n",
         "x.layout:1: record size '70000' is not a number of bytes from 1 to 65535"},
        {head + head, "x.layout:2: setting 'record' given twice"},
        {"record\n", "x.layout:1: setting 'record' takes one value"},
        {"framing block\n", "x.layout:1: unknown framing 'block' (fixed or text)"},
        {"framing blocks\n",
         "x.layout:1: framing 'blocks' is for built-in types only: a layout file gives fixed or "
         "text"},
        {"entry \"\"\n", "x.layout:1: entry text missing"},
        {"0 a 0 1 decimal\n",
         "x.layout:1: the record size ('record N') comes before the first column"},
        {"0 a 0 1 decimal\nrecord 4\n",
         "x.layout:1: the record size ('record N') comes before the first column"},
        {"# nothing\n", "x.layout: no record size: a line 'record N' gives it"},
        {head, "x.layout: the layout has no columns"},
    };
    for (const Case& c : cases) {
        try {
            parseLayoutFile("x", "x.layout", c.text);
            // Reached when the parser accepts the text. Without it, a mistake that raises no
            // exception would pass unnoticed. The failure does not stop the loop, so the remaining
            // cases still run.
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const LayoutError& error) {
            // The input is printed with a mismatch, since the loop gives no other hint which case
            // failed.
            EXPECT_EQ(error.what(), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace tallyscope
