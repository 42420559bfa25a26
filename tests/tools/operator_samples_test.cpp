// Operator sample files decode to plausible, mutually consistent call times and text fields.
#include "samplegen/operator_samples.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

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

int number(std::string_view text) {
    return std::stoi(std::string(text));
}

TEST(OperatorSamples, TextLinesHoldDatesTimesAndNumbers) {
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
    const std::regex time("([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]");
    const std::regex digits("[0-9]{11}");
    for (const Titles& t : entries) {
        for (const Row& row : sampleRows(t.index, ctx)) {
            const std::string date(row.cell(column(t.index, "STD-TOLL-USG-DATE")));
            CivilDate parsed;
            ASSERT_EQ(date.size(), 8u) << date;
            ASSERT_TRUE(parseCivilDate(
                date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2), parsed))
                << date;
            EXPECT_LT(daysFromCivil(parsed), daysFromCivil(ctx.today));
            EXPECT_EQ(number(row.cell(column(t.index, t.month))), static_cast<int>(parsed.month));
            EXPECT_TRUE(std::regex_match(
                std::string(row.cell(column(t.index, "STD-TOLL-START-TIME"))), time));
            EXPECT_TRUE(std::regex_match(
                std::string(row.cell(column(t.index, "CAMA-CALLG-SUB-NUM"))), digits));
            EXPECT_EQ(number(row.cell(column(t.index, t.minutes))),
                      number(row.cell(column(t.index, t.stdMinutes))));
            EXPECT_EQ(number(row.cell(column(t.index, t.seconds))),
                      number(row.cell(column(t.index, t.stdSeconds))));
            EXPECT_LT(number(row.cell(column(t.index, t.seconds))), 60);
        }
    }
}

TEST(OperatorSamples, AmaReleaseFollowsAnswerByTheDuration) {
    const std::regex start(
        "([1-9]|1[0-2])-([1-9]|[12][0-9]|3[01]) ([0-9]|1[0-9]|2[0-3]):"
        "[0-5]?[0-9]:[0-5]?[0-9]");
    const std::regex duration("([0-9]+)minutes ([0-5]?[0-9])seconds");
    for (const Row& row : sampleRows(13, test::context())) {
        EXPECT_EQ(row.cell(0), "0064");
        EXPECT_TRUE(std::regex_match(std::string(row.cell(7)), start)) << row.cell(7);
        std::cmatch parts;
        const std::string dur(row.cell(8));
        ASSERT_TRUE(std::regex_match(dur.c_str(), parts, duration)) << dur;
        auto clock = [](std::string_view text) {
            int h = 0, m = 0, s = 0;
            std::sscanf(std::string(text).c_str(), "%d:%d:%d", &h, &m, &s);
            return h * 3600 + m * 60 + s;
        };
        const int seconds = std::stoi(parts[1]) * 60 + std::stoi(parts[2]);
        EXPECT_EQ((clock(row.cell(21)) + seconds) % 86400, clock(row.cell(22)));
    }
    for (const Row& row : sampleRows(14, test::context())) {
        EXPECT_EQ(row.cell(0), "0044");
        EXPECT_TRUE(std::regex_match(std::string(row.cell(5)), start)) << row.cell(5);
        EXPECT_TRUE(std::regex_match(std::string(row.cell(6)), duration)) << row.cell(6);
    }
}

TEST(OperatorSamples, MidDirectionMatchesServiceCategory) {
    for (const Row& row : sampleRows(12, test::context())) {
        const std::string category(row.cell(44));
        const int byte = std::stoi(category.substr(0, 2), nullptr, 16);
        EXPECT_EQ(number(row.cell(66)), byte >> 5 & 3) << category;
        EXPECT_NE(category.substr(2), "()") << category;
        EXPECT_LT(row.cell(43), row.cell(45));  // answered before it ended
        EXPECT_FALSE(row.cell(63).empty());
    }
}

}  // namespace
}  // namespace tallyscope
