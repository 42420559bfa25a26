// GB sample block files: every record is found again, of mixed kinds, with BCD times and
// trunk numbers that read as decimal digits.
#include "samplegen/gb_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// The test for emptiness is needed because all_of is true for an empty range.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(GbSamples, EveryRecordIsFoundWithPlausibleFields) {
    const DecodeContext ctx = test::context();
    for (int index : {8, 9, 10, 17, 19}) {
        const CatalogueEntry& entry = test::entry(index);
        const std::vector<std::uint8_t> bytes = samples::sampleFile(entry, 300, 5, ctx);
        ASSERT_EQ(bytes.size() % BlockFormat::kBlockSize, 0u) << index;
        test::TempDir dir;
        const std::string path = dir.write("bill", test::ByteVector(bytes.begin(), bytes.end()));
        const OpenResult opened = openFile(entry, path);
        ASSERT_EQ(opened.index->rowCount(), 300u) << index;

        std::set<int> kinds;
        RowStream stream(*opened.index, ctx);
        Row row;
        for (int r = 1; stream.next(row); ++r) {
            // The first cell is hexadecimal text such as 0x40, whose prefix stoi accepts in base
            // 16. Only the high four bits tell kinds apart here.
            kinds.insert(std::stoi(std::string(row.cell(0)), nullptr, 16) & 0xF0);
            EXPECT_EQ(row.cell(1), std::to_string(r)) << index;  // sequenceNumber
            // Times take 14 digits with a four-digit year and 12 with a two-digit one. Entry 19
            // has the long form throughout, entry 17 only in records of kind 0x40.
            const std::size_t timeDigits =
                index == 19 || (index == 17 && row.cell(0) == "0x40") ? 14 : 12;
            for (std::size_t column : {6u, 8u}) {
                const std::string_view time = row.cell(column);
                EXPECT_EQ(time.size(), timeDigits) << index << " row " << r;
                EXPECT_TRUE(allDigits(time)) << time;
                // Counted from the end, the month is at the same place in both forms: position 2
                // of 12 digits, position 4 of 14.
                const int month = std::stoi(std::string(time.substr(timeDigits - 10, 2)));
                EXPECT_TRUE(month >= 1 && month <= 12) << time;
            }
            for (std::size_t column : {10u, 12u, 13u}) {  // Duration, InTrk, OutTrk
                const std::string_view cell = row.cell(column);
                EXPECT_TRUE(allDigits(cell)) << cell;
            }
            // Both texts have the same length and run from year to second, so comparing them as
            // text compares the times.
            EXPECT_GE(row.cell(8), row.cell(6)) << "the call ends after it is answered";
        }
        // The 300 records must between them contain each kind of the format, so kinds have to
        // differ in their high four bits.
        EXPECT_EQ(
            kinds.size(),
            entry.blocks ? dynamic_cast<const GbBlockFormat*>(entry.blocks)->kinds().size() : 0u)
            << index;
    }
}

// With no records not even an empty block is written.
TEST(GbSamples, NoRecordsNoBytes) {
    EXPECT_TRUE(samples::sampleFile(test::entry(8), 0, 1).empty());
}

}  // namespace
}  // namespace tallyscope
