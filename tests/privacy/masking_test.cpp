// Mask rules, the columns they name, and what each method makes of a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "privacy/mask_plan.h"
#include "privacy/row_masker.h"
#include "reader/catalogue.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// Follows a mask rule through its three stages: the text is parsed into a MaskRule, planMask
// resolves rules against a table's columns into a MaskPlan, and RowMasker applies that plan with a
// key and a tweak to cells and rows. The helpers run the first two stages, so that most tests
// start from rule text. A rule that does not parse is reported here and then std::get throws,
// which ends the test. Cells are addressed by column index: 0 is caller, 1 code and 2 name. The
// last tests take their columns from catalogue entries through maskColumns instead.
MaskRule rule(std::string_view ruleText) {
    auto parsed = parseMaskRule(ruleText);
    EXPECT_TRUE(std::holds_alternative<MaskRule>(parsed)) << ruleText;
    return std::get<MaskRule>(parsed);
}

// Repeats one byte 32 times, so two fills give two different keys of the same length.
std::vector<std::uint8_t> keyOf(char fill) {
    return std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(fill));
}

// A table of one column of digits and one of hex, masked by the given rules.
Masking masking(const std::vector<std::string>& ruleTexts, char keyFill = 1,
                std::string tweak = {}) {
    // Only caller has a role and no column is marked personal. So @numbers picks caller alone and
    // leaves name out, though name holds digits too.
    std::vector<MaskColumn> columns(3);
    columns[0].title = "caller";
    columns[0].digits = true;
    columns[0].roles = roleBit(CallRole::Calling);
    columns[1].title = "code";
    columns[1].decoding = "hex0x";
    columns[2].title = "name";
    columns[2].digits = true;
    std::vector<MaskRule> rules;
    for (const std::string& ruleText : ruleTexts) {
        rules.push_back(rule(ruleText));
    }
    auto planned = planMask(rules, columns, "test type");
    // The streamed part is evaluated only when the check fails, and then the variant holds the
    // error text that std::get asks for.
    EXPECT_TRUE(std::holds_alternative<MaskPlan>(planned)) << std::get<std::string>(planned);
    Masking result;
    result.plan = std::get<MaskPlan>(planned);
    result.key.emplace(keyOf(keyFill));
    result.tweak = std::move(tweak);
    return result;
}

TEST(MaskSpec, ParsesTargetsAndMethods) {
    const MaskRule title = rule("sdnOpNo=keep:4");
    EXPECT_EQ(title.title, "sdnOpNo");
    EXPECT_EQ(title.method, (MaskMethod{MaskMethodKind::Keep, 4}));
    const MaskRule role = rule("@called=keep-last:2");
    EXPECT_EQ(role.role, CallRole::Called);
    EXPECT_EQ(role.method, (MaskMethod{MaskMethodKind::KeepLast, 2}));
    EXPECT_TRUE(rule("@numbers=hmac").numbers);
    EXPECT_EQ(rule("a=b=ff1").title, "a=b");  // the method follows the last '='
    EXPECT_EQ(rule("x=drop").method.kind, MaskMethodKind::Drop);

    // Refused in turn: no method, no title, keep without a count, an empty count, a negative
    // count, an unknown method, an unknown role, and a count for hmac, which takes none.
    for (std::string_view bad : {"sdnOpNo", "=hmac", "x=keep", "x=keep:", "x=keep:-1", "x=md5",
                                 "@nobody=hmac", "x=hmac:3"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(parseMaskRule(bad))) << bad;
    }
}

TEST(MaskPlan, NamesColumnsAndRefusesWhatCannotBe) {
    // Both rules reach caller, the first through its role and the second by title, yet the plan
    // lists the column once.
    const Masking later = masking({"@numbers=hmac", "caller=keep:2"});
    ASSERT_EQ(later.plan.columns, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(later.plan.methods[0], (MaskMethod{MaskMethodKind::Keep, 2}));  // the later rule
    EXPECT_FALSE(later.plan.keyRule);  // no hmac is left to need a key

    std::vector<MaskColumn> columns(2);
    columns[0].title = "caller";
    columns[0].digits = true;
    columns[1].title = "code";
    columns[1].decoding = "hex0x";
    const auto refused = planMask({rule("code=ff1")}, columns, "T");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("column code is not digits (hex0x)"),
              std::string::npos);
    const auto unknown = planMask({rule("nothing=drop")}, columns, "T");
    ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
    EXPECT_EQ(std::get<std::string>(unknown), "--mask nothing=drop: T has no column nothing");
    // These columns have neither roles nor personal marks yet, so @numbers matches nothing. That
    // is an error and not an empty plan, or a user would believe that numbers were masked.
    EXPECT_TRUE(
        std::holds_alternative<std::string>(planMask({rule("@numbers=drop")}, columns, "T")));

    columns[1].personal = true;  // personal, but not digits: not a number
    columns[0].personal = true;
    const auto numbers = planMask({rule("@numbers=keep:1")}, columns, "T");
    ASSERT_TRUE(std::holds_alternative<MaskPlan>(numbers));
    EXPECT_EQ(std::get<MaskPlan>(numbers).columns, (std::vector<std::uint32_t>{0}));
}

struct CellCase {
    std::string ruleText;
    std::string text;
    std::string expected;
};

TEST(RowMasker, KeepAndDrop) {
    // One star stands for each hidden character, so the length still shows: keep:3 on 11 digits
    // leaves 8 stars. A count beyond the length, such as 20 on 135, hides nothing, and a count of
    // 0 hides the whole text.
    const CellCase cases[] = {
        {"caller=keep:3", "13512345678", "135********"},
        {"caller=keep-last:4", "13512345678", "*******5678"},
        {"caller=keep:20", "135", "135"},
        {"caller=keep:0", "135", "***"},
        {"caller=keep-last:0", "", ""},
        {"caller=drop", "13512345678", ""},
        // A GBK character is one character: one '*'.
        {"code=keep:1", "A\xD6\xD0\xB9\xFA", "A**"},
        {"code=keep-last:1", "A\xD6\xD0\xB9\xFA", "**\xB9\xFA"},
    };
    for (const CellCase& c : cases) {
        const Masking m = masking({c.ruleText});
        RowMasker masker(m);
        // The code cells are one ASCII letter and two GBK characters of two bytes each: 5 bytes
        // but 3 characters. Keeping the last one must therefore keep both of its bytes.
        const std::size_t column = c.ruleText.starts_with("caller") ? 0 : 1;
        EXPECT_EQ(masker.maskCell(column, c.text), c.expected) << c.ruleText << " " << c.text;
    }
}

TEST(RowMasker, PseudonymsDependOnTheKeyOnly) {
    const Masking m = masking({"caller=hmac"});
    RowMasker masker(m);
    const std::string first = masker.maskCell(0, "13512345678");
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Equal numbers must give equal pseudonyms, so that masked rows can still be grouped and
    // matched by caller.
    EXPECT_EQ(masker.maskCell(0, "13512345678"), first);
    EXPECT_NE(masker.maskCell(0, "13512345679"), first);
    EXPECT_EQ(masker.maskCell(0, ""), "");  // an unset number stays unset
    const Masking other = masking({"caller=hmac"}, 2);
    EXPECT_NE(RowMasker(other).maskCell(0, "13512345678"), first);
}

TEST(RowMasker, Ff1KeepsShapeAndReverses) {
    const Masking m = masking({"caller=ff1"});
    RowMasker masker(m);
    // The second text has seven digits split by two symbols, 12 is the shortest number that can be
    // enciphered, and 007 shows that leading zeros survive both ways.
    for (std::string text : {"13512345678", "0755*12#9", "12", "007"}) {
        const std::string masked = masker.maskCell(0, text);
        // This must stop the test on failure, because the loop below indexes masked by the length
        // of text.
        ASSERT_EQ(masked.size(), text.size()) << text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Digits stay digits; '*' and '#' stay where they were.
            EXPECT_EQ(std::isdigit(static_cast<unsigned char>(masked[i])) != 0,
                      std::isdigit(static_cast<unsigned char>(text[i])) != 0);
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
                EXPECT_EQ(masked[i], text[i]);
            }
        }
        // FF1 permutes the digit strings of one length, so a number could in principle map to
        // itself. The key and the texts are fixed, so the outcome here is the same on each run.
        EXPECT_NE(masked, text);
        std::string back = masked;
        // Works in place and finds the column by title, whereas maskCell takes an index and
        // returns a new string.
        masker.unmaskDigits(back, "caller");
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(masker.maskCell(0, "7"), "7");  // one digit has no halves to encipher
    EXPECT_EQ(masker.maskCell(0, ""), "");
    // A number too long to encipher throws, so it cannot slip through unmasked.
    EXPECT_THROW(masker.maskCell(0, std::string(73, '1')), MaskError);

    const Masking tweaked = masking({"caller=ff1"}, 1, "partner-a");
    // Both maskings use the same key bytes, so the tweak alone makes the difference.
    EXPECT_NE(RowMasker(tweaked).maskCell(0, "13512345678"), masker.maskCell(0, "13512345678"));
}

// Rows masked together (ff1 cells of many rows side by side) match rows masked alone, and the
// cells around the masked ones keep their text.
TEST(RowMasker, RowsInPlace) {
    const Masking m = masking({"caller=ff1", "code=drop", "name=hmac"});
    RowMasker masker(m);
    std::vector<Row> rows(5);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].addCell("1380013800" + std::to_string(r));
        rows[r].addCell("0xAB");
        rows[r].addCell(std::to_string(r * 7));
        rows[r].addCell("tail,cell");
    }
    // Masking in place destroys the originals, so the copy is taken first and supplies the
    // expected values.
    std::vector<Row> alone = rows;
    std::vector<Row*> pointers;
    for (Row& row : rows) {
        pointers.push_back(&row);
    }
    masker.mask(pointers);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].cell(0), masker.maskCell(0, alone[r].cell(0)));
        EXPECT_EQ(rows[r].cell(1), "");
        EXPECT_EQ(rows[r].cell(2), masker.maskCell(2, alone[r].cell(2)));
        EXPECT_EQ(rows[r].cell(3), "tail,cell");
        EXPECT_EQ(rows[r].cellCount(), 4u);
        // Only now may the copy be masked, since the checks above still needed its plain cells.
        masker.mask(alone[r]);
        EXPECT_EQ(rows[r].joined(4), alone[r].joined(4));
    }
}

// Block files describe their columns through the layouts of their kinds.
TEST(MaskColumns, DigitsFromTheLayouts) {
    for (int index : {0, 8, 13, 15}) {
        const std::vector<MaskColumn> columns = maskColumns(test::entry(index));
        ASSERT_EQ(columns.size(), test::entry(index).titles.size());
        std::size_t digits = 0;
        for (const MaskColumn& column : columns) {
            // A bool adds 0 or 1, so this counts the digit columns.
            digits += column.digits;
        }
        EXPECT_GT(digits, 0u) << index;
        if (index != 15) {  // the text record is digit text throughout
            EXPECT_LT(digits, columns.size()) << index;
        }
    }
    const std::vector<MaskColumn> columns = maskColumns(test::entry(0));
    EXPECT_TRUE(columns[7].digits);   // sdnOpNo, packed digits
    EXPECT_FALSE(columns[2].digits);  // dwBillID, hex0x
    EXPECT_EQ(columns[2].decoding, "hex0x");
}

// @ROLE and @numbers through the built-in layout's roles and personal marks: the four number
// roles, and the digit columns marked personal, but not the personal addresses (ipv4).
TEST(MaskColumns, RolesAndPersonalColumns) {
    const std::vector<MaskColumn> columns = maskColumns(test::entry(0));
    // Plans a single rule and returns the titles it reached, which read better in a failure than
    // column numbers.
    const auto masked = [&](std::string_view ruleText) {
        auto planned = planMask({rule(ruleText)}, columns, "0");
        EXPECT_TRUE(std::holds_alternative<MaskPlan>(planned)) << ruleText;
        std::vector<std::string> titles;
        for (std::uint32_t c : std::get<MaskPlan>(planned).columns) {
            titles.push_back(columns[c].title);
        }
        return titles;
    };
    EXPECT_EQ(masked("@calling=drop"), (std::vector<std::string>{"sdnOpNo"}));
    EXPECT_EQ(masked("@called=drop"), (std::vector<std::string>{"sdnTpNo"}));
    const std::vector<std::string> numbers = masked("@numbers=ff1");
    // Looks for each title and does not compare whole lists, so the plan may hold further personal
    // digit columns.
    for (const std::string title :
         {"sdnOpNo", "sdnOutpOpNo", "sdnDialTpNo", "sdnTpNo", "sdnOutpTpNo"}) {
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), title), numbers.end()) << title;
    }
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "bOpSSIPAddr"), numbers.end());
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "wSSID"), numbers.end());
}

}  // namespace
}  // namespace tallyscope
