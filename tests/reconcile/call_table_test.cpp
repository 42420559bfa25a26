// Tables of calls from elsewhere: delimiters, encodings, maps, time forms and bad input.
#include <gtest/gtest.h>

#include <string>

#include "reconcile/call_table.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::TempDir;

// 2025-03-01 10:22:05, counted by hand: 20148 days from 1970-01-01.
constexpr LocalSeconds kTen22 = 20148LL * 86400 + 10 * 3600 + 22 * 60 + 5;

// What one read leaves behind: the calls, and the report on the format found and the values that
// failed.
struct Read {
    // The side's name matters to the tests of messages, which expect the option to be called
    // --right-map.
    CallSide side{"right", {}};
    CallTableReport report;
};

// The file is added to the side first, because the calls are read for file number 0, the first one
// on that side.
Read readTable(const std::string& path, const CallTableOptions& options = {}) {
    Read read;
    read.side.addFile(path);
    read.report = readCallTable(path, 0, options, read.side);
    return read;
}

// Returns the message so that a test can compare all of it. Only TableError is caught; another
// exception type escapes and fails the test.
std::string errorOf(const std::string& path, const CallTableOptions& options = {}) {
    try {
        readTable(path, options);
    } catch (const TableError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(TimeFormat, CommonFormsAndStrftimeFormats) {
    struct Case {
        const char* format;
        const char* text;
        std::optional<LocalSeconds> seconds;
    };
    // An empty format stands for the built-in forms, which drop a fraction of a second, ignore
    // blanks around the text, and refuse a bare date or a zone offset. A given format must use up
    // the whole text, so trailing words fail. A format without seconds counts them as 0, which is
    // why 10:22 is kTen22 - 5.
    const Case cases[] = {
        {"", "2025-03-01T10:22:05", kTen22},
        {"", "2025-03-01 10:22:05", kTen22},
        {"", "2025-03-01T10:22:05.750", kTen22},
        {"", " 20250301102205 ", kTen22},
        {"", "2025-03-01", std::nullopt},
        {"", "2025-02-29 10:22:05", std::nullopt},  // not a leap year
        {"", "2024-02-29 00:00:00", 19782LL * 86400},
        {"", "2025-03-01 24:00:00", std::nullopt},
        {"", "2025-03-01T10:22:05+08:00", std::nullopt},
        {"", "2025/03/01 10:22:05", std::nullopt},
        {"%Y/%m/%d %H:%M:%S", "2025/03/01 10:22:05", kTen22},
        {"%Y/%m/%d %H:%M:%S", "2025/3/1 10:22:05", kTen22},
        {"%d.%m.%y %H:%M", "01.03.25 10:22", kTen22 - 5},
        {"%F %T", "2025-03-01 10:22:05", kTen22},
        {"%Y%m%d%H%M%S", "20250301102205", kTen22},
        {"%Y%m%d%H%M%S", "2025030110220", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "2025-03-01 10:22:05 trailing", std::nullopt},
    };
    for (const Case& c : cases) {
        const TimeFormat format(c.format);
        EXPECT_EQ(format.parse(c.text), c.seconds) << c.format << " | " << c.text;
    }
    // A bad format fails when it is built, before any row is read.
    EXPECT_THROW(TimeFormat("%Y-%m-%d %q"), std::invalid_argument);
    EXPECT_THROW(TimeFormat("%H:%M:%S"), std::invalid_argument);  // no date
}

TEST(DurationText, UnitsAndClockForms) {
    struct Case {
        const char* text;
        DurationUnit unit;
        std::optional<double> seconds;
    };
    // The unit applies to plain numbers only: 2.5 minutes are 150 s, but 2:05 is 125 s even with
    // minutes as the unit. In a clock form the last part must stay below 60, so 1:60 is refused,
    // and more than three parts are refused too. 1:02:03 is 3600 + 120 + 3 = 3723.
    const Case cases[] = {
        {"60", DurationUnit::Seconds, 60},
        {"60.5", DurationUnit::Seconds, 60.5},
        {"1500", DurationUnit::Milliseconds, 1.5},
        {"2.5", DurationUnit::Minutes, 150},
        {"1:02:03", DurationUnit::Seconds, 3723},
        {"2:05", DurationUnit::Minutes, 125},
        {"1:60", DurationUnit::Seconds, std::nullopt},
        {"abc", DurationUnit::Seconds, std::nullopt},
        {"", DurationUnit::Seconds, std::nullopt},
        {"1:2:3:4", DurationUnit::Seconds, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseDuration(c.text, c.unit), c.seconds) << c.text;
    }
}

TEST(CallTable, CsvOfTheCallsTableNeedsNoMap) {
    TempDir dir;
    const std::string path = dir.write(
        "calls.csv",
        "file,record,entry,start,end,duration,answered,calling,called,dialled,connected,trunk_in,"
        "trunk_out,cause,fee,sequence,call_id,problems\n"
        "a.dat,1,0,2025-03-01T10:22:05,2025-03-01T10:23:05,60,true,13812345678,13987654321,,,,,"
        ",0.60,,,\n"
        "a.dat,2,0,2025-03-01T10:22:05,,,true,13812345678,13987654321,,,,,,,,,\n");
    // Default options suffice because the header uses the role names themselves.
    const Read read = readTable(path);
    ASSERT_EQ(read.side.size(), 2u);
    const StoredCall& first = read.side[0];
    EXPECT_EQ(first.start, kTen22);
    // Durations are stored in whole milliseconds, so 60 seconds become 60000.
    EXPECT_EQ(first.durationMs, 60000);
    EXPECT_EQ(first.record, 2u);  // the line
    EXPECT_TRUE(first.hasFee());
    EXPECT_DOUBLE_EQ(first.fee, 0.60);
    EXPECT_EQ(read.side.calling(first), "13812345678");
    EXPECT_EQ(read.side.called(first), "13987654321");
    // The call is kept although it cannot be matched, and its note says why.
    EXPECT_FALSE(read.side[1].readable());  // no duration and no end
    EXPECT_EQ(read.side.note(read.side[1]), "duration: empty");
    EXPECT_EQ(read.report.kind, "CSV, ',', UTF-8");
}

TEST(CallTable, SemicolonsGbkHeaderQuotesAndAMap) {
    TempDir dir;
    // 主叫;被叫;时间;时长 in GBK, a quoted field holding the delimiter and a line break.
    const std::string path = dir.write(
        "partner.csv", std::string("\xD6\xF7\xBD\xD0;\xB1\xBB\xBD\xD0;\xCA\xB1\xBC\xE4;"
                                   "\xCA\xB1\xB3\xA4;note\r\n") +
                           "+86 138 1234 5678;013987654321;01.03.2025 10:22:05;1:00;\"a;b\nc\"\r\n"
                           "\r\n"
                           "13812345678;13987654321;01.03.2025 10:22:06;61;plain\r\n");
    CallTableOptions options;
    // The map is in UTF-8 and the file's titles are in GBK, so they can only meet if the header is
    // converted before the names are compared. Blanks after the commas are ignored.
    options.setMap("calling=主叫, called=被叫, start=时间, duration=时长");
    options.timeFormat = TimeFormat("%d.%m.%Y %H:%M:%S");
    const Read read = readTable(path, options);
    ASSERT_EQ(read.side.size(), 2u);
    EXPECT_EQ(read.report.kind, "CSV, ';', GBK");
    // The number comes back as it was written, with its prefix and blanks.
    EXPECT_EQ(read.side.calling(read.side[0]), "+86 138 1234 5678");
    EXPECT_EQ(read.side[0].start, kTen22);
    // 1:00 is read as a clock form, one minute, while the next row gives plain seconds in the same
    // column.
    EXPECT_EQ(read.side[0].durationMs, 60000);
    EXPECT_EQ(read.side[1].record, 5u);  // the quoted line break and the blank line count
    EXPECT_EQ(read.side[1].start, kTen22 + 1);
}

TEST(CallTable, AByteOrderMarkIsNoPartOfTheFirstTitle) {
    TempDir dir;
    // If the mark stayed on the first title, the start column would not be found and the table
    // would be refused.
    const std::string path = dir.write(
        "bom.csv", "\xEF\xBB\xBFstart|duration|calling|called\n2025-03-01 10:22:05|60|1|2\n");
    const Read read = readTable(path);
    ASSERT_EQ(read.side.size(), 1u);
    EXPECT_EQ(read.side[0].start, kTen22);
    EXPECT_EQ(read.report.kind, "CSV, '|', UTF-8");
}

TEST(CallTable, TabsAndEndInsteadOfDuration) {
    TempDir dir;
    const std::string path =
        dir.write("t.tsv", "A\tB\tbegin\tfinish\n1\t2\t2025-03-01 10:22:05\t2025-03-01 10:24:05\n");
    CallTableOptions options;
    options.setMap("calling=A,called=B,start=begin,end=finish");
    const Read read = readTable(path, options);
    ASSERT_EQ(read.side.size(), 1u);
    // With no duration column the length is end minus start: 10:24:05 less 10:22:05 is 120
    // seconds.
    EXPECT_EQ(read.side[0].durationMs, 120000);
}

TEST(CallTable, JsonLines) {
    TempDir dir;
    // The objects list their keys in different orders, and the first has a nested value under a
    // key that no role uses. Fields must be found by name, and the nested value skipped whole.
    const std::string path =
        dir.write("calls.jsonl",
                  "{\"a\":\"138\\u00e9\",\"b\":\"139\",\"t\":\"2025-03-01 10:22:05\",\"secs\":1500,"
                  "\"x\":{\"nested\":[1,2]},\"fee\":1.25}\n"
                  "not json\n"
                  "{\"b\":\"139\",\"t\":\"2025-03-01 10:22:05\",\"secs\":null,\"a\":\"138\"}\n");
    CallTableOptions options;
    options.setMap("calling=a,called=b,start=t,duration=secs");
    options.durationUnit = DurationUnit::Milliseconds;
    const Read read = readTable(path, options);
    // The line that is not JSON still becomes a call, so each input line can be accounted for.
    ASSERT_EQ(read.side.size(), 3u);
    EXPECT_EQ(read.side.calling(read.side[0]), "138\xC3\xA9");
    EXPECT_EQ(read.side[0].durationMs, 1500);
    // fee is not in the map, so it is found under its own role name. A map adds to the default
    // names and need not list each role.
    EXPECT_DOUBLE_EQ(read.side[0].fee, 1.25);
    EXPECT_EQ(read.side.note(read.side[1]), "no JSON object");
    // Counts only the line that is no object. A null value in a good object is an empty field and
    // is noted on the call instead.
    EXPECT_EQ(read.report.badLines, 1u);
    EXPECT_EQ(read.side.note(read.side[2]), "duration: empty");
    EXPECT_EQ(read.side[2].record, 3u);
}

TEST(CallTable, UnparsableTimesAreCountedWithTheirFirstLines) {
    TempDir dir;
    std::string text = "calling,called,start,duration\n";
    for (int i = 0; i < 7; ++i) {
        text += "1,2,01/03/2025 10:0" + std::to_string(i) + ",60\n";
    }
    text += "1,2,2025-03-01 10:22:05,60\n";
    const Read read = readTable(dir.write("bad.csv", text));
    EXPECT_EQ(read.side.size(), 8u);
    // The count goes on to 7 although only the first five examples are kept, so a bad column
    // cannot fill the report.
    EXPECT_EQ(read.report.badValues[static_cast<std::size_t>(TableRole::Start)], 7u);
    ASSERT_EQ(read.report.firstBad.size(), 5u);
    EXPECT_EQ(read.report.firstBad[0].line, 2u);
    EXPECT_EQ(read.report.firstBad[4].line, 6u);
    EXPECT_EQ(read.report.firstBad[4].text, "01/03/2025 10:04");
    // The note quotes the value and lists the accepted forms, so the user can see which time
    // format to give.
    EXPECT_EQ(read.side.note(read.side[0]),
              "start: '01/03/2025 10:00' does not parse as YYYY-MM-DDTHH:MM:SS, "
              "YYYY-MM-DD HH:MM:SS or YYYYMMDDHHMMSS");
    EXPECT_TRUE(read.side[7].readable());
}

TEST(CallTable, BadTablesAreRefusedNamingTheColumns) {
    TempDir dir;
    const std::string partner =
        dir.write("p.csv", "A,B,Call Time,Secs\n1,2,2025-03-01 10:22:05,5\n");
    CallTableOptions mapped;
    // The file has Secs, not Seconds. A name given in the map must exist; the reader does not fall
    // back to a similar one.
    mapped.setMap("start=Call Time,duration=Seconds,calling=A,called=B");
    EXPECT_EQ(errorOf(partner, mapped),
              partner +
                  ": no column 'Seconds' (mapped to duration by --right-map); its columns: "
                  "A, B, Call Time, Secs");
    // Calling, called and duration are missing here too, but the message names only the start and
    // how to map it.
    EXPECT_EQ(errorOf(partner),
              partner +
                  ": no column 'start' for the call's start; its columns: A, B, Call Time, "
                  "Secs; name it with --right-map start=COLUMN");
    const std::string headless = dir.write("h.csv", "13812345678,139,2025-03-01 10:22:05,60\n");
    // The titles include a phone number and a time, so the message adds that the header row is
    // probably absent.
    EXPECT_EQ(errorOf(headless),
              headless +
                  ": no column 'start' for the call's start; its columns: 13812345678, 139, "
                  "2025-03-01 10:22:05, 60; its first line looks like data: the table "
                  "needs a header row; name it with --right-map start=COLUMN");
    // Blank lines alone count as an empty file, since there is no header to find.
    const std::string empty = dir.write("e.csv", "\n\n");
    EXPECT_EQ(errorOf(empty), empty + ": empty; a table of calls needs a header row");
    // The left of each = must be a known role, and an item without = is refused. Both fail while
    // the option is set, with no file involved.
    EXPECT_THROW(CallTableOptions().setMap("begin=x"), std::invalid_argument);
    EXPECT_THROW(CallTableOptions().setMap("start"), std::invalid_argument);
}

TEST(CallTable, RecordsLongerThanAReadBlock) {
    TempDir dir;
    // A quoted field of 3 MB between rows: the reader must carry records across its blocks.
    std::string text = "calling,called,start,duration,note\n1,2,2025-03-01 10:22:05,60,\"";
    // 3,145,728 bytes in a column that no role uses. The reader still has to find the closing
    // quote to know where the next row starts.
    text.append(3 << 20, 'x');
    text += "\"\n3,4,2025-03-01 10:22:05,61,y\n";
    const Read read = readTable(dir.write("long.csv", text));
    ASSERT_EQ(read.side.size(), 2u);
    EXPECT_EQ(read.side.calling(read.side[1]), "3");
    EXPECT_EQ(read.side[1].record, 3u);
}

}  // namespace
}  // namespace tallyscope
