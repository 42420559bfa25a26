// What the 715-, 863- and 898-byte records share with each other and with the 559-byte record:
// field coverage, titles, the all-zero record, byte order and the texts of shared columns.
#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "records/builtin_layouts.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::context;
using test::decode;

// Runs the same checks over the 715-, 863- and 898-byte layouts and compares them with each other
// and with the 559-byte one. The table of members drives the loops, and the expected texts are
// keyed by column number, which works because the layouts agree column for column up to a limit.
// Those limits are 112 columns between 559 and 715, 145 between 715 and 863, and 161 between 863
// and 898. Past column 160 the last two part ways, so shared expectations must stop there.
struct Member {
    const char* name;
    const Layout& (*layout)();
    std::size_t size;
    std::size_t columns;
};

const std::vector<Member>& family() {
    // A layout added here enters the coverage, all-zero, byte-order and prefix tests. The title
    // and shared-text tests name their layouts directly and need their own lines. Holding function
    // pointers means a layout is asked for only when a test uses it.
    static const std::vector<Member> members = {
        {"715", TitleTable715, 715, 145},
        {"863", TitleTable863, 863, 165},
        {"898", TitleTable898, 898, 168},
    };
    return members;
}

TEST(SoftswitchFamily, FieldsCoverEveryByteOnce) {
    for (const Member& m : family()) {
        test::expectFieldsBackToBack(m.layout(), m.size);
        EXPECT_EQ(m.layout().columnCount(), m.columns) << m.name;
    }
}

// Columns whose title differs between two layouts over their common columns.
std::set<std::size_t> differingTitles(const Layout& a, const Layout& b, std::size_t columns) {
    std::set<std::size_t> differ;
    // `columns` must not exceed the field count of either layout, as the same index is used on
    // both.
    for (std::size_t c = 0; c < columns; ++c) {
        if (a.fields()[c].title != b.fields()[c].title) {
            differ.insert(c);
        }
    }
    return differ;
}

TEST(SoftswitchFamily, TitlesAreSharedWhereTheRecordsAgree) {
    // The 898-byte layout keeps the 715's titles in these columns, so the same set separates the
    // 863 from both. The last comparison stops at 161 because column 161 is bFailFlag in one and
    // sdnLinkPhyNo in the other; a higher limit would add columns to the set.
    const std::set<std::size_t> from715To863 = {72, 85, 106, 107, 108, 109, 110, 111};
    EXPECT_EQ(differingTitles(TitleTable715(), TitleTable863(), 145), from715To863);
    EXPECT_EQ(differingTitles(TitleTable715(), TitleTable898(), 145), std::set<std::size_t>{});
    EXPECT_EQ(differingTitles(TitleTable863(), TitleTable898(), 161), from715To863);

    const auto t863 = TitleTable863().titles();
    const std::vector<std::pair<std::size_t, std::string_view>> titles863 = {
        {72, "dwFee"},
        {85, "bLRNProp"},
        {106, "wChgRateKind"},
        {107, "bChgModulatorType"},
        {108, "bChgModulatorVal"},
        {109, "bInAttachFeeKind"},
        {110, "dwInAttachFeeVal"},
        {111, "bTransParam"},
        {145, "bCusProp"},
        {146, "bAccType"},
        {147, "bPreTpProp"},
        {148, "sdnPreTpNo"},
        {149, "sdnPreTpNet"},
        {150, "sdnPreTpLata"},
        {151, "bUniProp"},
        {152, "sdnUniNo"},
        {153, "sdnUniNet"},
        {154, "sdnUniLata"},
        {155, "sdnOpPhyNo"},
        {156, "sdnOpPhyNet"},
        {157, "sdnOpPhyLata"},
        {158, "sdnTpPhyNo"},
        {159, "sdnTpPhyNet"},
        {160, "sdnTpPhyLata"},
        {161, "bFailFlag"},
        {162, "bCtxSetCat"},
        {163, "bChargedPartyInd"},
        {164, "bInFFlag"},
    };
    for (const auto& [column, title] : titles863) {
        EXPECT_EQ(t863[column], title) << "column " << column;
    }
    const auto t898 = TitleTable898().titles();
    // Three LinkPhy columns at 161 to 163 push the closing flags up by three: bFailFlag moves from
    // 161 to 164 and bInFFlag from 164 to 167.
    const std::vector<std::pair<std::size_t, std::string_view>> titles898 = {
        {72, "dwCost"},          {85, "chargedPartyIdent"},
        {111, "inServiceSpec"},  {160, "sdnTpPhyLata"},
        {161, "sdnLinkPhyNo"},   {162, "sdnLinkPhyNet"},
        {163, "sdnLinkPhyLata"}, {164, "bFailFlag"},
        {165, "bCtxSetCat"},     {166, "bChargedPartyInd"},
        {167, "bInFFlag"},
    };
    for (const auto& [column, title] : titles898) {
        EXPECT_EQ(t898[column], title) << "column " << column;
    }
}

// The text an all-zero record shows in a column of the 898-byte record; the 715- and 863-byte
// records show the same in the columns they share with it.
std::string zeroText(std::size_t column) {
    // Digit strings are empty because a zero nibble ends them at once. An all-zero time is also
    // empty rather than the first moment of 2000.
    static const std::set<std::size_t> empty = {
        7,   11,  15,  20,  25,  69, 76,  77,  84,  86,  92,  93,  95,  99,  103,  // digits
        148, 152, 155, 158, 161,                                                   // digits
        9,   13,  17,  22,  27,  71, 97,  101, 105, 150, 154, 157, 160, 163,       // Latas
        29,  31,  38,  39,  55,  56, 116, 121, 126, 131, 136,                      // times
        112, 114,                                                                  // domains
    };
    if (empty.count(column)) {
        return "";
    }
    switch (column) {
        case 0:
        case 78:
            return "0x0000";
        case 2:
            return "0x00000000";
        case 18:
            // This column shows its byte as eight binary digits, so 0x05 would be 00000101.
            return "00000000";
        case 30:
            return "00(Null Number)";
        case 34:
            return "Free(00000000)";
        case 40:
        case 41:
        case 57:
        case 58:
            return "0-0-0";
        case 44:
        case 45:
        case 46:
        case 61:
        case 62:
        case 63:
            return "0.0.0.0";
        case 66:
            return "0x00000000000000";
        case 111:
            // Trailing zero bytes are dropped from this column, which leaves only the prefix when
            // they are all zero.
            return "0x";
        case 113:
        case 115:
            return "0x000000000000";
        default:
            return "0";
    }
}

TEST(SoftswitchFamily, AllZeroRecord) {
    for (const Member& m : family()) {
        const Row row = decode(m.layout(), ByteVector(m.size, 0));
        // Stops the test on a wrong count, before the loop below indexes cells by column.
        ASSERT_EQ(row.cellCount(), m.columns) << m.name;
        // The 863-byte record's closing flags stand where the 898 has its LinkPhy number.
        const std::size_t shared = m.size == 863 ? 161 : m.columns;
        for (std::size_t c = 0; c < m.columns; ++c) {
            // Columns 161 to 164 of the 863-byte record are one-byte flags that show 0, whereas
            // zeroText would ask for empty text at 161 and 163.
            EXPECT_EQ(row.cell(c), c < shared ? zeroText(c) : "0") << m.name << " column " << c;
        }
    }
}

TEST(SoftswitchFamily, ByteOrderOfSharedColumns) {
    // Some columns ignore the byte order. Column 81 is two words, each lowest byte first, with the
    // high word in front: 1 * 4294967296 + 2 = 4294967298 either way. At 787 the order decides
    // whether there is text at all: swapped, 0x5B comes first and gives *5; unswapped, the leading
    // zero byte ends the digits at once.
    const std::vector<test::ByteOrderCase> cases = {
        {0, {0x01, 0x02}, 0, "0x0102", "0x0201"},
        {2, {0x01, 0x02}, 1, "258", "513"},
        {4, {0x12, 0x34, 0x56, 0x78}, 2, "0x12345678", "0x78563412"},
        {46, {0x21, 0x43}, 9, "3412", "1234"},
        {224, {0x01, 0x02, 0x03}, 40, "1-2-3", "1-2-3"},
        {233, {0xC0, 0xA8, 0x00, 0x01}, 44, "192.168.0.1", "192.168.0.1"},
        {271, {0x05}, 59, "5", "5"},
        {272, {0x01, 0x02}, 60, "258", "513"},
        {335, {0xFF, 0xFF, 0xFF, 0xFF}, 72, "-1", "4294967295"},
        {335, {0x00, 0x00, 0x01, 0x00}, 72, "256", "65536"},
        {368, {0x01, 0, 0, 0, 0x02, 0, 0, 0}, 81, "4294967298", "4294967298"},
        {535, {0x00, 0x00, 0x01, 0x00}, 110, "256", "65536"},
        {636, {0xFF, 0xFF, 0xFF, 0xFF}, 117, "-1", "4294967295"},
        {640, {0x01, 0x02}, 118, "258", "513"},
        {751, {0x21, 0x43}, 150, "3412", "1234"},
        {787, {0x00, 0x5B}, 154, "*5", ""},
        {857, {0x21, 0x43}, 160, "3412", "1234"},
    };
    for (const Member& m : family()) {
        std::vector<test::ByteOrderCase> inLayout;
        // Columns 150, 154 and 160 do not exist in the 715-byte layout, so their cases are dropped
        // there.
        std::copy_if(cases.begin(), cases.end(), std::back_inserter(inLayout),
                     [&](const test::ByteOrderCase& c) { return c.column < m.columns; });
        test::expectByteOrderCases(m.layout(), m.size, inLayout);
    }
}

TEST(SoftswitchFamily, PrefixLengthsAndTrimmedServiceSpec) {
    struct Case {
        std::size_t offset;
        std::vector<int> bytes;
        std::size_t column;
        const char* text;
    };
    // Column 111 loses whole zero bytes from its end only. Zeros before or between other bytes
    // stay, as in 0x120034, and 0x10 keeps its zero nibble. With 0x01 in the last of its 20 bytes,
    // nothing is trimmed.
    const std::vector<Case> cases = {
        {120, {0x05}, 18, "00000101"},
        {157, {0x05}, 23, "5"},
        {539, {0x12, 0x34}, 111, "0x1234"},
        {539, {0x12, 0x00, 0x34}, 111, "0x120034"},
        {539, {0x10}, 111, "0x10"},
        {539,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
         111,
         "0x0000000000000000000000000000000000000001"},
        {13, {0x31, 0x75, 0x09}, 7, "13579"},
    };
    for (const Member& m : family()) {
        for (const Case& c : cases) {
            ByteVector record(m.size, 0);
            std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + c.offset);
            EXPECT_EQ(decode(m.layout(), record).cell(c.column), c.text)
                << m.name << " column " << c.column;
        }
    }
}

// One random record, with a zero byte inside each domain name's reach so that neither runs
// beyond the bytes the records share.
ByteVector randomRecord(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    // The distribution draws int because the standard does not allow it a byte-sized type; the
    // cast below narrows the value.
    std::uniform_int_distribution<int> byte(0, 255);
    ByteVector record(size);
    for (auto& b : record) {
        b = static_cast<std::uint8_t>(byte(rng));
    }
    // The names start at 559 and 595, so this one byte ends both. `size` must be above 600, as the
    // index is not checked.
    record[600] = 0;
    return record;
}

void expectSameCells(const Row& a, const Row& b, std::size_t columns, const std::string& what) {
    // Both rows need at least `columns` cells. The check does not stop at a mismatch, so one run
    // reports all differing columns.
    for (std::size_t c = 0; c < columns; ++c) {
        EXPECT_EQ(a.cell(c), b.cell(c)) << what << " column " << c;
    }
}

TEST(SoftswitchFamily, SharedLeadingBytesGiveSharedTexts) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const ByteVector record = randomRecord(898, seed);
        for (bool network : {true, false}) {
            const auto ctx = context(network);
            // Copies the first n bytes, so each layout gets a record of exactly its own size with
            // the same leading bytes as the others.
            auto first = [&](std::size_t n) {
                return ByteVector(record.begin(), record.begin() + n);
            };
            const Row r559 = decode(TitleTable559(), first(559), ctx);
            const Row r715 = decode(TitleTable715(), first(715), ctx);
            const Row r863 = decode(TitleTable863(), first(863), ctx);
            const Row r898 = decode(TitleTable898(), record, ctx);
            const std::string what =
                "seed " + std::to_string(seed) + (network ? " net" : " machine");
            // Each layout is compared with the next larger one, up to the last column they share.
            // The 863/898 limit of 161 columns matches byte 859, where the flags of one meet the
            // LinkPhy digits of the other.
            expectSameCells(r559, r715, 112, what + " 559/715");
            expectSameCells(r715, r863, 145, what + " 715/863");
            expectSameCells(r863, r898, 161, what + " 863/898");
        }
    }
}

}  // namespace
}  // namespace tallyscope
