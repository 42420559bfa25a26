// Operator sample files decode to plausible, mutually consistent call times and text fields.
#include "samplegen/operator_samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

// Skips the file header, then decodes each whole record with the layout that the catalogue entry
// itself carries.
std::vector<Row> sampleRows(int index, const DecodeContext& ctx) {
    const CatalogueEntry& entry = test::entry(index);
    const std::vector<std::uint8_t> bytes = samples::sampleFile(entry, 150, 11, ctx);
    EXPECT_EQ(bytes.size(), entry.headerSize + 150u * entry.recordSize);
    std::vector<Row> rows;
    for (std::size_t at = entry.headerSize; at + entry.recordSize <= bytes.size();
         at += entry.recordSize) {
        const ByteVector record(bytes.begin() + at, bytes.begin() + at + entry.recordSize);
        rows.push_back(test::decode(*entry.layout, record, ctx));
    }
    return rows;
}

// Finds a column by its exact title. A missing title records a failure and returns 0, so the
// caller goes on with a valid index in a test that has already failed.
std::size_t column(int index, std::string_view title) {
    const auto& titles = test::entry(index).titles;
    for (std::size_t c = 0; c < titles.size(); ++c) {
        if (titles[c] == title) {
            return c;
        }
    }
    ADD_FAILURE() << "no column " << title;
    return 0;
}

// Leading zeros do not matter, but text that does not start with a number makes stoi throw.
int number(std::string_view text) {
    return std::stoi(std::string(text));
}

bool allDigits(std::string_view text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "M-D h:m:s" with every part in its calendar or clock range.
bool isCallStart(std::string_view text) {
    // The extra character at the end of the format detects trailing text: "6-1 9:05:00" gives five
    // conversions, "6-1 9:05:00x" gives six and is refused. The day is checked against 31 whatever
    // the month.
    int month = 0, day = 0, h = 0, m = 0, s = 0;
    char tail = 0;
    return std::sscanf(std::string(text).c_str(), "%d-%d %d:%d:%d%c", &month, &day, &h, &m, &s,
                       &tail) == 5 &&
           month >= 1 && month <= 12 && day >= 1 && day <= 31 && h >= 0 && h < 24 && m >= 0 &&
           m < 60 && s >= 0 && s < 60;
}

// Seconds of "<m>minutes <s>seconds", or -1 when the text is not of that form or s is 60 or more.
int durationOf(std::string_view text) {
    int m = 0, s = 0;
    char tail = 0;
    // Exactly two conversions are wanted; a character after the word "seconds" would make a third.
    // "2minutes 5seconds" gives 2 * 60 + 5 = 125.
    if (std::sscanf(std::string(text).c_str(), "%dminutes %dseconds%c", &m, &s, &tail) != 2 ||
        s < 0 || s >= 60) {
        return -1;
    }
    return m * 60 + s;
}

// Seconds since midnight; parts that cannot be read count as 0.
int clockOf(std::string_view text) {
    int h = 0, m = 0, s = 0;
    std::sscanf(std::string(text).c_str(), "%d:%d:%d", &h, &m, &s);
    return h * 3600 + m * 60 + s;
}

TEST(OperatorSamples, TextLinesHoldDatesTimesAndNumbers) {
    // Both entries hold the same facts under different titles, so the table lets one loop check
    // them.
    struct Titles {
        int index;
        const char* month;
        const char* minutes;
        const char* seconds;
        const char* stdMinutes;
        const char* stdSeconds;
    };
    const Titles entries[] = {
        {15, "MTH-STRT", "MINUTE-DURATN", "SEC-DURATN", "STD-CALL-DURATN-MIN",
         "STD-CALL-DURATN-SEC"},
        {16, "MTH-STRT-G", "MINUTE-DURATN-G", "SEC-DURATN-G", "STD-CALL-DURATN-MPICIN",
         "STD-CALL-DURATN-SPICEC"},
    };
    const DecodeContext ctx = test::context();
    for (const Titles& t : entries) {
        for (const Row& row : sampleRows(t.index, ctx)) {
            const std::string date(row.cell(column(t.index, "STD-TOLL-USG-DATE")));
            CivilDate parsed;
            // The length is asserted first because the substr calls below throw when the text is
            // too short.
            ASSERT_EQ(date.size(), 8u) << date;
            // The cell has no separators, so dashes are put in for the parser: 20230531 becomes
            // 2023-05-31.
            ASSERT_TRUE(parseCivilDate(
                date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2), parsed))
                << date;
            EXPECT_LT(daysFromCivil(parsed), daysFromCivil(ctx.today));
            EXPECT_EQ(number(row.cell(column(t.index, t.month))), static_cast<int>(parsed.month));
            const std::string_view time = row.cell(column(t.index, "STD-TOLL-START-TIME"));
            // Six digits are required before the text is cut into hour, minute and second.
            ASSERT_TRUE(allDigits(time, 6)) << time;
            EXPECT_LT(number(time.substr(0, 2)), 24) << time;
            EXPECT_LT(number(time.substr(2, 2)), 60) << time;
            EXPECT_LT(number(time.substr(4, 2)), 60) << time;
            EXPECT_TRUE(allDigits(row.cell(column(t.index, "CAMA-CALLG-SUB-NUM")), 11));
            // The duration is stored twice in a line, and both copies must agree. They are
            // compared as numbers, so a different count of leading zeros is accepted.
            EXPECT_EQ(number(row.cell(column(t.index, t.minutes))),
                      number(row.cell(column(t.index, t.stdMinutes))));
            EXPECT_EQ(number(row.cell(column(t.index, t.seconds))),
                      number(row.cell(column(t.index, t.stdSeconds))));
            EXPECT_LT(number(row.cell(column(t.index, t.seconds))), 60);
        }
    }
}

TEST(OperatorSamples, AmaReleaseFollowsAnswerByTheDuration) {
    for (const Row& row : sampleRows(13, test::context())) {
        EXPECT_EQ(row.cell(0), "0064");
        EXPECT_TRUE(isCallStart(row.cell(7))) << row.cell(7);
        const int seconds = durationOf(row.cell(8));
        // Stops at -1, which would otherwise enter the sum below as a duration.
        ASSERT_GE(seconds, 0) << row.cell(8);
        // The two cells hold clock times without a date, so the sum wraps at midnight: an answer
        // at 23:59:50 (86390) plus 30 seconds is 86420, which leaves 20, or 00:00:20.
        EXPECT_EQ((clockOf(row.cell(21)) + seconds) % 86400, clockOf(row.cell(22)));
    }
    // For entry 14 only the form of the start and the duration is checked, not an end time.
    for (const Row& row : sampleRows(14, test::context())) {
        EXPECT_EQ(row.cell(0), "0044");
        EXPECT_TRUE(isCallStart(row.cell(5))) << row.cell(5);
        EXPECT_GE(durationOf(row.cell(6)), 0) << row.cell(6);
    }
}

TEST(OperatorSamples, MidDirectionMatchesServiceCategory) {
    for (const Row& row : sampleRows(12, test::context())) {
        const std::string category(row.cell(44));
        // The category text starts with the byte as two hexadecimal digits, and the rest describes
        // it.
        const int byte = std::stoi(category.substr(0, 2), nullptr, 16);
        // The shift binds tighter than the mask, so this takes bits 5 and 6 of the byte: 0x40 >> 5
        // is 2, and 2 & 3 is 2.
        EXPECT_EQ(number(row.cell(66)), byte >> 5 & 3) << category;
        EXPECT_NE(category.substr(2), "()") << category;
        EXPECT_LT(row.cell(43), row.cell(45));  // answered before it ended
        EXPECT_FALSE(row.cell(63).empty());
    }
}

}  // namespace
}  // namespace tallyscope
