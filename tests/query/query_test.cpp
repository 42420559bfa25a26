// The query engine: filter conditions, sorts and value counts over record files.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <random>

#include "query/column_kinds.h"
#include "query/condition.h"
#include "query/filter.h"
#include "query/find.h"
#include "query/sort.h"
#include "query/value_counts.h"
#include "query/value_filter.h"
#include "reader/file_error.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::TempDir;

// Runs filters, value choices, sorts, value counts and finds over record files built byte by byte,
// and checks the rows they return by number or by decoded id. The small tests share five calls,
// which Calls writes to two files of one index, so that row numbers run on across a file border.
// Two larger sort tests take std::stable_sort over decoded cells as their measure, and the last
// test runs on ten million records. The queries take a RowSelection, either all rows or a list
// whose order matters. Where a test repeats a query with another thread count, the result must
// stay the same.
constexpr std::size_t kRecord = 559;  // entry 1: no header

// Test calls are written as plain braces in this field order. In kCalls the ids count from 1 while
// rows count from 0, so call 4 is row 3.
struct Call {
    int id;               // dwBillID, shown as 0x and 8 hex digits
    int ssid;             // wSSID, a decimal column
    int fee;              // dwFee, a 32-bit decimal: signed in network order
    std::string account;  // bAccountCode: packed digits, low nibble first, a zero nibble ends
};

// Fills a zeroed record at fixed offsets, with the high byte of each number first. The unsigned
// copies make the shifts well defined for negative values: a fee of -3 becomes 0xFFFFFFFD and is
// stored as FF FF FF FD.
ByteVector callRecord(const Call& call) {
    ByteVector record(kRecord, 0);
    const auto id = static_cast<std::uint32_t>(call.id);
    test::put(record, 4,
              {int(id >> 24), int(id >> 16 & 0xFF), int(id >> 8 & 0xFF), int(id & 0xFF)});
    test::put(record, 2, {call.ssid >> 8, call.ssid & 0xFF});
    const auto fee = static_cast<std::uint32_t>(call.fee);
    test::put(record, 335,
              {int(fee >> 24), int(fee >> 16 & 0xFF), int(fee >> 8 & 0xFF), int(fee & 0xFF)});
    for (std::size_t i = 0; i < call.account.size(); ++i) {
        const char c = call.account[i];
        // A zero nibble ends the text, so the digit 0 needs a code of its own, 10. The text 1391#
        // becomes the codes 1, 3, 9, 1, 12 and, low nibble first, the bytes 31 19 0C.
        const int code = c == '*' ? 11 : c == '#' ? 12 : c == '0' ? 10 : c - '0';
        // The OR joins two digits in one byte and relies on the record starting as zeros. The
        // nibbles left untouched then end the text.
        record[348 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? code : code << 4);
    }
    return record;
}

// The calls written to two files of one index, the first three in the first file.
class Calls {
  public:
    explicit Calls(const std::vector<Call>& calls) : index_(test::entry(1)) {
        ByteVector first;
        ByteVector second;
        // With five calls, rows 0 to 2 lie in a.bill and rows 3 and 4 in b.bill.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const ByteVector record = callRecord(calls[i]);
            (i < 3 ? first : second)
                .insert((i < 3 ? first : second).end(), record.begin(), record.end());
        }
        index_.addFile(dir_.write("a.bill", first));
        index_.addFile(dir_.write("b.bill", second));
    }
    const RecordIndex& index() const { return index_; }
    // The title must be one the entry has, because the result of findColumn is dereferenced
    // untested.
    std::size_t column(std::string_view title) const { return *findColumn(index_.entry(), title); }
    // The ids of the rows, as their dwBillID cells show them.
    std::vector<int> ids(const RowList& rows) const {
        RecordDecoder decoder(index_, test::context());
        std::vector<int> ids;
        Row row;
        for (RowNumber r : rows) {
            decoder.decodeRow(r, row);
            // Base 16 lets std::stoi accept the 0x in front, so a cell of 0x00000005 gives 5.
            ids.push_back(std::stoi(std::string(row.cell(column("dwBillID"))), nullptr, 16));
        }
        return ids;
    }
    // Parses the texts in order and filters all rows by them together. A text that cannot be
    // parsed throws before any filtering starts.
    RowList filter(const std::vector<std::string>& conditions, unsigned threads = 0) const {
        std::vector<Condition> parsed;
        for (const std::string& text : conditions) {
            parsed.push_back(parseCondition(index_.entry(), text));
        }
        return filterRows(index_, test::context(), parsed, RowSelection::all(index_.rowCount()),
                          nullptr, threads);
    }

  private:
    // Declared before the index, so it is created first and destroyed last: the files are there
    // for as long as the index is.
    TempDir dir_;
    RecordIndex index_;
};

// The values are chosen to tell rules apart. Two pairs share a wSSID and one pair a fee, which
// shows how ties fall; 100 against 12 separates number order from text order; one fee is negative
// and one account is empty.
const std::vector<Call> kCalls{
    {1, 5, 100, "13912345678"}, {2, 12, -3, "13800000000"}, {3, 5, 0, ""},
    {4, 100, 25, "1391#"},      {5, 12, 100, "2"},
};

struct FilterCase {
    std::vector<std::string> conditions;
    std::vector<int> ids;
};

TEST(Filter, EachOperatorAndTheirNegations) {
    const Calls calls(kCalls);
    // In a pattern, ? stands for one character and * for any run, even an empty one, and the whole
    // cell must match. So 1?9* finds 13912345678 and 1391#, the pattern 2 finds only the cell 2,
    // and a lone * also finds the empty cell. Each negated form must return exactly the rows that
    // its plain form leaves out.
    const std::vector<FilterCase> cases{
        {{"wSSID=5"}, {1, 3}},
        {{"wSSID!=5"}, {2, 4, 5}},
        {{"wSSID<12"}, {1, 3}},  // as numbers: 100 is not less than 12
        {{"wSSID>12"}, {4}},
        {{"wSSID>=12"}, {2, 4, 5}},
        {{"wSSID<=12"}, {1, 2, 3, 5}},
        {{"dwFee<0"}, {2}},  // signed in network order
        {{"dwFee>-4"}, {1, 2, 3, 4, 5}},
        {{"bAccountCode^=139"}, {1, 4}},
        {{"bAccountCode!^=139"}, {2, 3, 5}},
        {{"bAccountCode*=000"}, {2}},
        {{"bAccountCode!*=000"}, {1, 3, 4, 5}},
        {{"bAccountCode~=1?9*"}, {1, 4}},
        {{"bAccountCode!~=1?9*"}, {2, 3, 5}},
        {{"bAccountCode~=*#"}, {4}},
        {{"bAccountCode~=2"}, {5}},
        {{"bAccountCode~=*"}, {1, 2, 3, 4, 5}},
        {{"bAccountCode="}, {3}},  // empty
        {{"bAccountCode!="}, {1, 2, 4, 5}},
        {{"bAccountCode=2"}, {5}},
        {{"bAccountCode<139"}, {2, 3}},  // a text column compares byte by byte
        {{"#2=12"}, {2, 5}},             // column 2 counted from 1: wSSID
        {{"wSSID=12", "dwFee>0"}, {5}},  // AND
        {{"wSSID=5", "bAccountCode="}, {3}},
        {{"wSSID=5", "wSSID=12"}, {}},
        {{}, {1, 2, 3, 4, 5}},
    };
    for (const FilterCase& c : cases) {
        const std::string what = ::testing::PrintToString(c.conditions);
        EXPECT_EQ(calls.ids(calls.filter(c.conditions)), c.ids) << what;
        // The same filter on a single thread must give the same rows in the same order.
        EXPECT_EQ(calls.ids(calls.filter(c.conditions, 1)), c.ids) << what << " on one thread";
    }
}

TEST(Filter, OneOfValuesAndNoneOfThem) {
    const Calls calls(kCalls);
    const std::size_t ssid = calls.column("wSSID");
    const std::size_t account = calls.column("bAccountCode");
    struct Case {
        Condition condition;
        std::vector<int> ids;
    };
    // The true in third place turns the test round: 5 and 100 taken out leave wSSID 12, which is
    // calls 2 and 5. An empty string in the list matches the empty account of call 3, while an
    // empty list matches no row.
    const std::vector<Case> cases{
        {Condition{ssid, Match::OneOf, false, false, "", {"5", "100"}}, {1, 3, 4}},
        {Condition{ssid, Match::OneOf, true, false, "", {"5", "100"}}, {2, 5}},
        {Condition{ssid, Match::OneOf, false, false, "", {"1"}}, {}},  // whole cells only
        {Condition{account, Match::OneOf, false, false, "", {"", "2"}}, {3, 5}},
        {Condition{ssid, Match::OneOf, false, false, "", {}}, {}},
    };
    for (const Case& c : cases) {
        const RowList rows = filterRows(calls.index(), test::context(), std::span(&c.condition, 1),
                                        RowSelection::all(5), nullptr, 2);
        EXPECT_EQ(calls.ids(rows), c.ids) << ::testing::PrintToString(c.condition.values);
    }
}

TEST(Filter, ValuesChosenFromValueCounts) {
    const Calls calls(kCalls);
    const std::size_t ssid = calls.column("wSSID");
    const std::size_t fee = calls.column("dwFee");
    const std::vector<Condition> feeAbove = {Condition{fee, Match::Greater, false, false, "0"}};
    auto ids = [&](const std::vector<Condition>& conditions) {
        return calls.ids(filterRows(calls.index(), test::context(), conditions,
                                    RowSelection::all(5), nullptr, 1));
    };
    // Each step starts from the conditions of the step before; the fee condition stays.
    struct Step {
        std::string value;
        ValueChoice choice;
        std::vector<int> ids;
    };
    // Only replaces the earlier choices for the column, Also adds a value and Not takes one out.
    // After the third step 5, 100 and 12 are all allowed, yet calls 2 and 3 stay out because their
    // fees, -3 and 0, are not above 0.
    const std::vector<Step> steps{
        {"5", ValueChoice::Only, {1}},         // fees 100, 0 (not above), 25, 100
        {"100", ValueChoice::Also, {1, 4}},    // wSSID 5 or 100
        {"12", ValueChoice::Also, {1, 4, 5}},  // or 12
        {"100", ValueChoice::Not, {1, 5}},     // not 100
        {"5", ValueChoice::Not, {5}},          // nor 5
        {"100", ValueChoice::Only, {4}},       // only 100 again, fee still above 0
    };
    std::vector<Condition> conditions = feeAbove;
    for (const Step& step : steps) {
        conditions = chooseValue(conditions, ssid, step.value, step.choice);
        EXPECT_EQ(ids(conditions), step.ids) << step.value;
        // The fee condition must keep its place at the front while the choices on wSSID change
        // behind it.
        EXPECT_EQ(conditions.front().column, fee);
    }
    // Six choices on wSSID still end as one condition beside the fee, so repeated choices do not
    // pile up.
    EXPECT_EQ(conditions.size(), 2u);
}

TEST(Filter, IgnoringCaseAndWithinARowList) {
    const Calls calls(kCalls);
    Condition hex{calls.column("dwBillID"), Match::Equals, false, false, "0x0000000a"};
    const RowList all{0, 1, 2, 3, 4};
    EXPECT_TRUE(
        filterRows(calls.index(), test::context(), std::span(&hex, 1), RowSelection::of(all))
            .empty());
    hex.value = "0x0000000A";
    EXPECT_TRUE(
        filterRows(calls.index(), test::context(), std::span(&hex, 1), RowSelection::of(all))
            .empty());
    // The cell shows 0x00000005, so this value differs from it only in the case of the X.
    hex.value = "0X00000005";
    hex.ignoreCase = true;
    EXPECT_EQ(calls.ids(filterRows(calls.index(), test::context(), std::span(&hex, 1),
                                   RowSelection::of(all))),
              std::vector<int>{5});
    // Only the listed rows, in the list's order.
    const Condition twelve = parseCondition(calls.index().entry(), "wSSID=12");
    // These rows are calls 5, 3 and 2. Call 3 has wSSID 5 and drops out, and the others keep the
    // order of the list and not that of the file.
    const RowList some{4, 2, 1};
    EXPECT_EQ(calls.ids(filterRows(calls.index(), test::context(), std::span(&twelve, 1),
                                   RowSelection::of(some))),
              (std::vector<int>{5, 2}));
}

TEST(Filter, ConditionsThatCannotBeReadOrTested) {
    const Calls calls(kCalls);
    const CatalogueEntry& entry = calls.index().entry();
    // In turn: an unknown title, no operator, no text, nothing before the operator, column 0
    // although counting starts at 1, and a number past the last column.
    for (const char* text : {"nosuch=1", "wSSID", "", "=5", "#0=1", "#999=1"}) {
        EXPECT_THROW(parseCondition(entry, text), std::invalid_argument) << text;
    }
    try {
        // An ordering test on a decimal column needs a number to compare with, and the message
        // must name both the column and the value.
        calls.filter({"wSSID<abc"});
        FAIL() << "a number was expected";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "column wSSID holds numbers, and 'abc' is not one");
    }
    // A value may hold operator characters; the title is what comes before the operator.
    const Condition c = parseCondition(entry, "bAccountCode=1=2");
    // The text is split at the first operator, so the second equals sign belongs to the value.
    EXPECT_EQ(c.value, "1=2");
    EXPECT_EQ(c.match, Match::Equals);
}

TEST(ColumnKinds, DecimalColumnsOfAFixedAndABlockEntry) {
    const CatalogueEntry& fixed = test::entry(1);
    EXPECT_TRUE(isDecimalColumn(fixed, *findColumn(fixed, "wSSID")));
    EXPECT_TRUE(isDecimalColumn(fixed, *findColumn(fixed, "dwFee")));
    EXPECT_TRUE(isDecimalColumn(fixed, *findColumn(fixed, "tIngressBytes")));
    EXPECT_FALSE(isDecimalColumn(fixed, *findColumn(fixed, "dwBillID")));
    EXPECT_FALSE(isDecimalColumn(fixed, *findColumn(fixed, "bAccountCode")));
    // An index one past the last column answers false and does not throw.
    EXPECT_FALSE(isDecimalColumn(fixed, fixed.columnCount()));
    EXPECT_FALSE(isDecimalColumn(test::entry(11), 0));  // no framing, no layout
    // The flags must line up with the columns of the block entry. Which ones are decimal is left
    // open, as long as there is at least one.
    const std::vector<bool> gb = decimalColumns(test::entry(8));
    EXPECT_EQ(gb.size(), test::entry(8).columnCount());
    EXPECT_NE(std::count(gb.begin(), gb.end(), true), 0);
}

struct SortCase {
    std::vector<SortKey> keys;
    std::vector<int> ids;
};

TEST(Sort, NumbersTextDirectionsAndStability) {
    const Calls calls(kCalls);
    const std::size_t ssid = calls.column("wSSID");
    const std::size_t fee = calls.column("dwFee");
    const std::size_t account = calls.column("bAccountCode");
    // The true in a key means descending. Accounts are ordered by bytes: 1391# comes before
    // 13912345678 because '#' is 0x23 and '2' is 0x32, and the account 2 comes last. With wSSID
    // ascending and fee descending, the tie at 12 puts call 5 (100) before call 2 (-3). Without
    // keys the given order stands.
    const std::vector<SortCase> cases{
        {{{ssid, false}}, {1, 3, 2, 5, 4}},  // ties keep file order
        {{{ssid, true}}, {4, 2, 5, 1, 3}},   // also when descending
        {{{fee, false}}, {2, 3, 4, 1, 5}},   // -3 first: numbers, not text
        {{{account, false}}, {3, 2, 4, 1, 5}},
        {{{account, true}}, {5, 1, 4, 2, 3}},
        {{{ssid, false}, {fee, true}}, {1, 3, 5, 2, 4}},
        {{}, {1, 2, 3, 4, 5}},
    };
    for (const SortCase& c : cases) {
        for (unsigned threads : {1u, 4u}) {
            const RowList rows = sortedRows(calls.index(), test::context(), c.keys,
                                            RowSelection::all(5), nullptr, threads);
            EXPECT_EQ(calls.ids(rows), c.ids)
                << c.keys.size() << " keys, " << threads << " threads";
        }
    }
    // Stable with respect to the order given, not to file order.
    const RowList backwards{4, 3, 2, 1, 0};
    const SortKey bySsid{ssid, false};
    EXPECT_EQ(calls.ids(sortedRows(calls.index(), test::context(), std::span(&bySsid, 1),
                                   RowSelection::of(backwards))),
              (std::vector<int>{3, 1, 5, 2, 4}));
}

// Against std::stable_sort over the decoded cells, with long texts that share long beginnings
// and many ties, so that rows are sorted piece after piece; enough rows for the work to be
// shared by the threads.
TEST(Sort, AgreesWithAStableSortOfTheDecodedCells) {
    const CatalogueEntry& cama = test::entry(14);
    const std::size_t number = *findColumn(cama, "bCallingSubNum");
    const std::size_t trunk = *findColumn(cama, "wTrkNum1");
    // Offsets come from the layout and count from the start of a record, so the header size and
    // the row's position are added when writing.
    const auto numberAt = cama.layout->fields()[number].offset;
    const auto trunkAt = cama.layout->fields()[trunk].offset;
    // A fixed seed gives the same file on each run, so a failure can be repeated.
    std::mt19937 random(7);
    constexpr std::size_t kRows = 300'000;
    ByteVector file(cama.headerSize + kRows * cama.recordSize, 0);
    // Packed digits. The second stem is the beginning of the first and the third carries on from
    // it, so texts differ late or only in length. The last stem is empty.
    const std::vector<ByteVector> stems{{0x13, 0x91, 0x23, 0x45, 0x67},
                                        {0x13, 0x91, 0x23},
                                        {0x13, 0x91, 0x23, 0x45, 0x67, 0x89},
                                        {}};
    for (std::size_t r = 0; r < kRows; ++r) {
        std::uint8_t* record = file.data() + cama.headerSize + r * cama.recordSize;
        const ByteVector& stem = stems[random() % stems.size()];
        std::copy(stem.begin(), stem.end(), record + numberAt);
        // Adds further bytes up to eight, each with a chance of two in three. They are only 0x11
        // or 0x22, which keeps many numbers equal for long stretches.
        for (std::size_t b = stem.size(); b < 8 && random() % 3 != 0; ++b) {
            record[numberAt + b] = static_cast<std::uint8_t>(0x11 * (1 + random() % 2));
        }
        // Five trunk values over 300,000 rows leave many rows equal in both keys, and those test
        // stability. The value goes in the second byte, the low one.
        record[trunkAt + 1] = static_cast<std::uint8_t>(random() % 5);
    }
    TempDir dir;
    RecordIndex index(cama);
    index.addFile(dir.write("many.bill", file));

    RecordDecoder decoder(index, test::context());
    std::vector<std::pair<std::string, int>> cells;
    Row row;
    // The decoded cells are the measure, so the sort must agree with what a user sees, whatever
    // bytes it compares.
    for (std::uint64_t r = 0; r < kRows; ++r) {
        decoder.decodeRow(r, row);
        cells.emplace_back(row.cell(number), std::stoi(std::string(row.cell(trunk))));
    }
    RowList expected(kRows);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<RowNumber>(i);
    }
    // Number descending as text, then trunk ascending as a number. Rows equal in both compare as
    // neither before the other, so stable_sort leaves them in file order, even under the
    // descending key.
    std::stable_sort(expected.begin(), expected.end(), [&](RowNumber a, RowNumber b) {
        if (cells[a].first != cells[b].first) {
            return cells[a].first > cells[b].first;
        }
        return cells[a].second < cells[b].second;
    });
    const std::vector<SortKey> keys{{number, true}, {trunk, false}};
    for (unsigned threads : {1u, 4u}) {
        const RowList rows =
            sortedRows(index, test::context(), keys, RowSelection::all(kRows), nullptr, threads);
        EXPECT_TRUE(rows == expected) << threads << " threads";
    }
}

// Text cells of any bytes, many sharing long starts, so that the sort goes past the pieces made
// in its first pass and past those it reads for the rows still tied.
TEST(Sort, TextsOfAnyBytesSortAsTheirBytes) {
    const CatalogueEntry& ama = test::entry(15);
    const std::size_t number = *findColumn(ama, "INTL-TEL-NUM");        // 20 bytes of text
    const std::size_t caller = *findColumn(ama, "CAMA-CALLG-SUB-NUM");  // 16 bytes
    const auto numberAt = ama.layout->fields()[number].offset;
    const auto callerAt = ama.layout->fields()[caller].offset;
    // Holds the neighbours of the digits, '/' and ':', and bytes above 0x7F. std::string compares
    // bytes as unsigned, so 0x80 and 0xFE must sort after 'A'.
    const std::string alphabet = " !-./059:;A\x80\xFE";
    const std::vector<std::string> stems{"2024-01-02 03:04", "2024-01-02 03:0", "\xB1\xB1-:!0", ""};
    std::mt19937 random(11);
    constexpr std::size_t kRows = 100'000;
    ByteVector file(ama.headerSize + kRows * ama.recordSize, 0);
    for (std::size_t r = 0; r < kRows; ++r) {
        std::uint8_t* record = file.data() + ama.headerSize + r * ama.recordSize;
        // Most start alike for longer than the first pass's pieces hold.
        std::string text = random() % 5 != 0 ? "AAAAAAAAAAAA" : stems[random() % stems.size()];
        // Goes on with a chance of three in four for each character and stops at the 20 bytes of
        // the field. After twelve times A, at most eight random characters remain to tell rows
        // apart.
        while (text.size() < 20 && random() % 4 != 0) {
            text += alphabet[random() % alphabet.size()];
        }
        std::copy(text.begin(), text.end(), record + numberAt);
        // Only the first byte of the caller varies, among the 13 characters of the alphabet.
        // Sorting by caller thus leaves large groups for the second key to order.
        record[callerAt] = static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
        // The last two bytes of the fixed record size are its line end, so they are set after the
        // text fields.
        record[ama.recordSize - 2] = '\r';
        record[ama.recordSize - 1] = '\n';
    }
    TempDir dir;
    RecordIndex index(ama);
    index.addFile(dir.write("any.txt", file));
    RecordDecoder decoder(index, test::context());
    std::vector<std::pair<std::string, std::string>> cells;
    Row row;
    for (std::uint64_t r = 0; r < kRows; ++r) {
        decoder.decodeRow(r, row);
        cells.emplace_back(row.cell(number), row.cell(caller));
    }
    struct Case {
        std::vector<SortKey> keys;
        // The comparison that states the expected order of the keys. The lambdas refer to cells,
        // which is already full when they run.
        std::function<bool(RowNumber, RowNumber)> before;
    };
    const std::vector<Case> cases{
        {{{number, false}},
         [&](RowNumber a, RowNumber b) { return cells[a].first < cells[b].first; }},
        {{{number, true}},
         [&](RowNumber a, RowNumber b) { return cells[a].first > cells[b].first; }},
        {{{caller, false}, {number, true}},
         [&](RowNumber a, RowNumber b) {
             if (cells[a].second != cells[b].second) {
                 return cells[a].second < cells[b].second;
             }
             return cells[a].first > cells[b].first;
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case starts again from file order, because that is the order in which ties must
        // come out.
        RowList expected(kRows);
        for (std::size_t r = 0; r < kRows; ++r) {
            expected[r] = static_cast<RowNumber>(r);
        }
        std::stable_sort(expected.begin(), expected.end(), cases[i].before);
        for (unsigned threads : {1u, 4u}) {
            const RowList rows = sortedRows(index, test::context(), cases[i].keys,
                                            RowSelection::all(kRows), nullptr, threads);
            EXPECT_TRUE(rows == expected) << "case " << i << ", " << threads << " threads";
        }
    }
}

TEST(ValueCounts, MostFrequentFirstWithShares) {
    const Calls calls(kCalls);
    // The last argument limits how many values are listed, not what is counted: the value 100 is
    // cut from the list, yet distinct is 3 and rows is 5.
    const ValueCounts counts =
        countValues(calls.index(), test::context(), calls.column("wSSID"), RowSelection::all(5), 2);
    EXPECT_EQ(counts.rows, 5u);
    EXPECT_EQ(counts.distinct, 3u);
    ASSERT_EQ(counts.values.size(), 2u);
    EXPECT_EQ(counts.values[0].value, "12");  // 12 and 5 tie: by value, byte by byte
    EXPECT_EQ(counts.values[0].count, 2u);
    // A share is taken of all rows selected: 2 of 5.
    EXPECT_DOUBLE_EQ(counts.values[0].share, 0.4);
    EXPECT_EQ(counts.values[1].value, "5");

    const RowList some{0, 2, 3};
    // No limit is given, so all the values come back. The three accounts occur once each, and in
    // byte order the empty one leads.
    const ValueCounts within = countValues(calls.index(), test::context(),
                                           calls.column("bAccountCode"), RowSelection::of(some));
    ASSERT_EQ(within.values.size(), 3u);
    EXPECT_EQ(within.rows, 3u);
    EXPECT_EQ(within.values[0].value, "");  // the empty cell is a value too
    EXPECT_EQ(within.values[0].count, 1u);
    EXPECT_THROW(countValues(calls.index(), test::context(), 9999, RowSelection::all(5)),
                 std::invalid_argument);
}

TEST(Find, ForwardBackwardAroundTheEndAndInOneColumn) {
    const Calls calls(kCalls);
    const RowSelection all = RowSelection::all(5);
    // The requests here ignore case. The start and the result are both positions in the view, and
    // the start itself is searched first.
    auto find = [&](std::string text, std::optional<std::size_t> column, std::uint64_t start,
                    bool backward, RowSelection view) {
        return findRow(calls.index(), test::context(), FindRequest{std::move(text), column, true},
                       view, start, backward, nullptr, 2);
    };
    // The text 1391 occurs in rows 0 and 3. A forward search from 1 therefore reaches 3, and one
    // from 4 wraps round to 0.
    EXPECT_EQ(find("1391", std::nullopt, 0, false, all), 0u);
    EXPECT_EQ(find("1391", std::nullopt, 1, false, all), 3u);
    EXPECT_EQ(find("1391", std::nullopt, 4, false, all), 0u);  // around past the end
    EXPECT_EQ(find("1391", std::nullopt, 2, true, all), 0u);
    EXPECT_EQ(find("1391", std::nullopt, 0, true, all), 0u);
    EXPECT_EQ(find("1391", std::nullopt, 4, true, all), 3u);
    EXPECT_EQ(find("0X00000005", std::nullopt, 0, false, all), 4u);  // case ignored
    EXPECT_EQ(find("12", calls.column("wSSID"), 2, false, all), 4u);
    EXPECT_EQ(find("nowhere", std::nullopt, 0, false, all), std::nullopt);
    // An empty text finds nothing, although it could be said to occur in any cell.
    EXPECT_EQ(find("", std::nullopt, 0, false, all), std::nullopt);
    // Positions are positions in the view.
    const RowList view{4, 3, 0};
    // Position 1 of this view is row 3, whose account is 1391#. Row 4, at position 0, has the
    // account 2.
    EXPECT_EQ(find("1391", std::nullopt, 0, false, RowSelection::of(view)), 1u);
}

TEST(Find, TheCellFoundIsInTheColumnThatHoldsTheText) {
    const Calls calls(kCalls);
    struct Case {
        std::string text;
        std::optional<std::size_t> column;
        std::uint64_t position;
        std::size_t found;
    };
    // The column matters in the last case: 12 also occurs inside the account of row 0, but a
    // search in wSSID must pass that by and stop at row 1.
    const std::vector<Case> cases{
        {"0x00000005", std::nullopt, 4, calls.column("dwBillID")},
        {"13912", std::nullopt, 0, calls.column("bAccountCode")},
        {"12", calls.column("wSSID"), 1, calls.column("wSSID")},
    };
    for (const Case& c : cases) {
        const auto found =
            findCell(calls.index(), test::context(), FindRequest{c.text, c.column, true},
                     RowSelection::all(5), 0, false, nullptr, 2);
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(found->position, c.position) << c.text;
        EXPECT_EQ(found->column, c.found) << c.text;
    }
}

// Stops and throws when asked to.
class CancelAt : public CancelFlag {
  public:
    // Raises the flag at the first report of progress, whatever its size. The work thus cancels
    // itself once it is running, and the test needs neither a second thread nor any timing.
    void advance(std::uint64_t) override { cancel(); }
};

// Ten million 44-byte records of a sparse file: all zero but a few, read on all cores.
TEST(LargeFile, TenMillionRecordsFilterSortCountAndCancel) {
    TempDir dir;
    const CatalogueEntry& cama = test::entry(14);
    constexpr std::uint64_t kRows = 10'000'000;
    const std::string path = dir.file("big.bill");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the empty file with zeros without writing them. The nominal size is over 440 MB,
        // but where the file system supports holes only the few pages written below take up space.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(cama.headerSize + kRows * cama.recordSize)),
                  0);
        // Trunk numbers 7, 9 and 8 at rows 3, 5 000 000 and the last.
        const std::size_t trunk = *findColumn(cama, "wTrkNum1");
        const auto offset = cama.layout->fields()[trunk].offset;
        for (auto [row, value] :
             {std::pair<std::uint64_t, int>{3, 7}, {5'000'000, 9}, {kRows - 1, 8}}) {
            // The field is stored high byte first, so a small value goes in the second byte.
            const std::uint8_t bytes[2] = {0, static_cast<std::uint8_t>(value)};
            // pwrite takes an absolute offset, so the three records can be written without seeking
            // or filling the gaps between them.
            ASSERT_EQ(
                ::pwrite(fd, bytes, 2,
                         static_cast<off_t>(cama.headerSize + row * cama.recordSize + offset)),
                2);
        }
        ::close(fd);
    }
    RecordIndex index(cama);
    index.addFile(path);
    ASSERT_EQ(index.rowCount(), kRows);
    const std::size_t trunk = *findColumn(cama, "wTrkNum1");

    // The zero records fail this test, so only the three rows written above may remain, in file
    // order.
    const Condition nonZero{trunk, Match::Greater, false, false, "0"};
    const RowList found =
        filterRows(index, test::context(), std::span(&nonZero, 1), RowSelection::all(kRows));
    EXPECT_EQ(found, (RowList{3, 5'000'000, kRows - 1}));

    const ValueCounts counts =
        countValues(index, test::context(), trunk, RowSelection::all(kRows), 2);
    // The list is cut to two values, but distinct still counts all four: 0, 7, 8 and 9.
    ASSERT_EQ(counts.values.size(), 2u);
    EXPECT_EQ(counts.values[0].value, "0");
    EXPECT_EQ(counts.values[0].count, kRows - 3);
    EXPECT_EQ(counts.distinct, 4u);

    const SortKey descending{trunk, true};
    const RowList rows =
        sortedRows(index, test::context(), std::span(&descending, 1), RowSelection::all(kRows));
    // Descending by trunk gives 9, 8 and 7, which stand at row 5,000,000, the last row and row 3.
    EXPECT_EQ(rows[0], 5'000'000u);
    EXPECT_EQ(rows[1], kRows - 1);
    EXPECT_EQ(rows[2], 3u);
    EXPECT_EQ(rows[3], 0u);  // the rest keep their order
    EXPECT_EQ(rows[4], 1u);
    EXPECT_EQ(rows[5], 2u);
    // The last row of the file moved to the front, so the one before it now ends the list.
    EXPECT_EQ(rows[kRows - 1], kRows - 2);

    // Each call gets a flag of its own, so that it starts uncancelled and has to notice the change
    // while it runs.
    CancelAt cancel;
    EXPECT_THROW(filterRows(index, test::context(), std::span(&nonZero, 1),
                            RowSelection::all(kRows), &cancel),
                 Cancelled);
    CancelAt cancelSort;
    // Sorts the list from the sort above and not all rows, so cancelling is tried on a selection
    // given as a list too.
    EXPECT_THROW(sortedRows(index, test::context(), std::span(&descending, 1),
                            RowSelection::of(rows), &cancelSort),
                 Cancelled);
    CancelAt cancelCount;
    EXPECT_THROW(
        countValues(index, test::context(), trunk, RowSelection::all(kRows), 0, &cancelCount),
        Cancelled);
}

}  // namespace
}  // namespace tallyscope
