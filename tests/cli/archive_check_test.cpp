// check --archive through the real binary: files of entry 1 made by hand, each record holding
// only a sequence number (wSeqNum, offset 10), an answer time (tAnswerTime, offset 195) and a
// calling number (sdnOpNo, offset 13).
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::runCli;
using test::TempDir;

constexpr std::size_t kRecord = 559;
// 2026-03-01 08:00:00, in seconds since 2000-01-01.
constexpr std::uint32_t kMarch = (9497u + 59u) * 86400u + 8u * 3600u;

// Makes one record that is zero outside the three fields. Sequence and time go in high byte first,
// matching the network order that the report names.
ByteVector record(std::uint16_t sequence, std::uint32_t answered) {
    ByteVector r(kRecord, 0);
    r[10] = static_cast<std::uint8_t>(sequence >> 8);
    r[11] = static_cast<std::uint8_t>(sequence);
    // The digits are packed low nibble first: 0x55 gives 5 5, 0x15 gives 5 1 and 0x02 gives 2,
    // with a zero nibble after the last digit.
    r[13] = 0x55;  // "55512"
    r[14] = 0x15;
    r[15] = 0x02;
    for (int i = 0; i < 4; ++i) {
        // The shift falls from 24 to 0, so offset 195 takes the highest byte and 198 the lowest.
        r[195 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(answered >> (24 - 8 * i));
    }
    return r;
}

// Sequence numbers rise by one and answer times by 60 seconds, so five records from kMarch run
// from 08:00:00 to 08:04:00. The same arguments give the same bytes, which the duplicate test
// relies on.
ByteVector file(std::uint16_t firstSequence, int records, std::uint32_t firstAnswer) {
    ByteVector bytes;
    for (int i = 0; i < records; ++i) {
        const ByteVector r = record(static_cast<std::uint16_t>(firstSequence + i),
                                    firstAnswer + 60u * static_cast<std::uint32_t>(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

TEST(ArchiveCheckCommand, AContinuousArchiveExitsZero) {
    TempDir dir;
    const std::string a = dir.write("a.bill", file(1, 5, kMarch));
    // Continues the numbering at 6, right after the 5 that ends a.bill, and starts an hour later,
    // so there is neither a gap nor an overlap.
    const std::string b = dir.write("b.bill", file(6, 5, kMarch + 3600));
    const auto result = runCli({"check", "-t", "1", "--today", "2026-12-25", "--archive", a, b});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Archive of entry 1 \"HALVEX CX1 V2.0.0.4 SUN\", network order: 2 "
                              "files, 10 records\n  " +
                              a +
                              ": 5 records, calls from 2026-03-01 08:00:00 to 2026-03-01 "
                              "08:04:00\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  No archive fault: 0 sequence gaps"), std::string::npos)
        << result.out;
}

TEST(ArchiveCheckCommand, ReportsGapsDuplicatesAndFilesOutOfOrder) {
    TempDir dir;
    // Listed 0, a, b, c; in time a, b, c, 0. c skips 6 and 7; b's third record is a's second,
    // byte for byte, so b's calls span c's and reach back into a's.
    const std::string zero = dir.write("0.bill", file(15, 2, kMarch + 3 * 3600));
    const std::string a = dir.write("a.bill", file(1, 5, kMarch));
    // Sequences 13 and 14, at 10:00 and 10:01. With the copied record from 08:01 added, the file
    // spans 08:01 to 10:01.
    ByteVector late = file(13, 2, kMarch + 2 * 3600);
    // Must use the values that file(1, 5, kMarch) gives its second record, sequence 1 + 1 and time
    // kMarch + 60, or the "same bytes" line is lost.
    const ByteVector copy = record(2, kMarch + 60);
    late.insert(late.end(), copy.begin(), copy.end());
    const std::string b = dir.write("b.bill", late);
    // Holds 8 to 12, so 6 and 7 are the only numbers absent: 13 and 14 follow in b.bill, 15 and 16
    // in 0.bill.
    const std::string c = dir.write("c.bill", file(8, 5, kMarch + 3600));
    const auto text =
        runCli({"check", "-t", "1", "--today", "2026-12-25", "--archive", dir.path()});
    // Faults found in the archive give status 1, distinct from the 2 of a usage error.
    EXPECT_EQ(text.status, 1) << text.err;
    // Each line is searched for separately, so the order of the lines in the report is not
    // checked.
    for (const std::string& line : {
             "  sequence gap: 6-7 (2 numbers missing) between " + a + " record 5 and " + c +
                 " record 1\n",
             "  sequence repeat: 2 (1 record again), first in " + a + " record 2, again in " + b +
                 " record 3\n",
             "  same bytes: " + a + " record 2 = " + b + " record 3\n",
             "  same call (start, numbers, duration): " + a + " record 2 = " + b + " record 3\n",
             "  out of order: " + a + " is listed after " + zero +
                 " but its calls start before (2026-03-01 08:00:00, 2026-03-01 11:00:00)\n",
             "  times overlap: " + b + " (2026-03-01 08:01:00 to 2026-03-01 10:01:00) starts " +
                 "before " + a + " (2026-03-01 08:00:00 to 2026-03-01 08:04:00) ends\n",
             "  times overlap: " + c + " (2026-03-01 09:00:00 to 2026-03-01 09:04:00) starts " +
                 "before " + b + " (2026-03-01 08:01:00 to 2026-03-01 10:01:00) ends\n",
         }) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "in\n" << text.out;
    }
    const auto json =
        runCli({"check", "-t", "1", "--today", "2026-12-25", "--archive", "--json", dir.path()});
    EXPECT_EQ(json.status, 1) << json.err;
    // One newline in total means the whole JSON report is a single line.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
    // Files are numbered from 0 as listed, so 0.bill is 0, a.bill 1, b.bill 2 and c.bill 3;
    // records count from 1. The order [1, 2, 3, 0] is therefore a, b, c, 0 by time.
    for (const std::string& part : {
             std::string("\"order\": [1, 2, 3, 0]"),
             std::string("{\"kind\": \"gap\", \"from\": 6, \"to\": 7, \"count\": 2, \"before\": "
                         "{\"file\": 1, \"record\": 5}, \"after\": {\"file\": 3, \"record\": 1}}"),
             std::string("\"same_bytes\": {\"groups\": 1, \"records\": 1, \"examples\": "
                         "[[{\"file\": 1, \"record\": 2}, {\"file\": 2, \"record\": 3}]]}"),
             std::string("\"file_order\": {\"overlaps\": 2, \"out_of_order\": 1, "),
             std::string("\"clean\": false}\n"),
         }) {
        EXPECT_NE(json.out.find(part), std::string::npos) << part << " in\n" << json.out;
    }
}

TEST(ArchiveCheckCommand, JsonWithoutArchiveIsAUsageError) {
    const auto result = runCli({"check", "-t", "1", "--json", "x.bill"});
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace tallyscope
