// The converter places HK dates against the date given with --today.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;

// Decodes hand-built HK records, whose dates hold a day of the year but no year, and checks which
// year the converter picks. One file is decoded under several values of --today, so a change in
// the date can come only from that option. The second test gives a date that has the right form
// but does not exist, which must end as a usage error.
TEST(HkToday, SameFileDecodesToTheYearOfTheGivenToday) {
    test::TempDir dir;
    ByteVector file(128, 0xAA);  // the header is skipped unread
    ByteVector record(128, 0);
    test::put(record, 0, {0x01, 0x02});
    // Digits are stored low half first: 21 03 reads 1230, day 123, and 21 43 05 reads 123450,
    // where 12345 seconds are 03:25:45.
    test::put(record, 2, {0x21, 0x03, 0x21, 0x43, 0x05});  // day 123, 03:25:45
    file.insert(file.end(), record.begin(), record.end());
    file.insert(file.end(), 127, 0xFF);  // a partial record is not decoded
    const std::string path = dir.write("hk.bill", file);

    const std::string head = "0x0102,";
    const std::string tail = ",03:25:45,,,0,0x0000";
    struct Case {
        const char* today;
        const char* date;
    };
    // Day 123 is May 3 in these years. A date one day after today is kept, but two days after
    // moves it back a year.
    for (const Case& c : std::vector<Case>{{"2023-03-01", "2022-05-03"},
                                           {"2023-06-01", "2023-05-03"},
                                           {"2023-05-02", "2023-05-03"},
                                           {"2023-05-01", "2022-05-03"},
                                           {"2031-12-31", "2031-05-03"}}) {
        const auto result = runCli({"decode", "--type", "6", "--today", c.today, path});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::size_t lineEnd = result.out.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_EQ(result.out.substr(0, result.out.find(',')), "RECCD");
        const std::string rows = result.out.substr(lineEnd + 1);
        // If tail is missing, npos plus its size wraps to a short prefix, and the comparison still
        // fails.
        EXPECT_EQ(rows.substr(0, rows.find(tail) + tail.size()), head + c.date + tail)
            << "--today " << c.today;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1) << "one record";
    }
}

TEST(HkToday, RejectsABadDate) {
    test::TempDir dir;
    const std::string path = dir.write("hk.bill", ByteVector(256, 0));
    const auto result = runCli({"decode", "--type", "6", "--today", "2023-02-30", path});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--today takes a date YYYY-MM-DD"), std::string::npos);
}

}  // namespace
}  // namespace tallyscope
