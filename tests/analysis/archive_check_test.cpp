// Checks across an archive, on calls and record bytes given by hand.
#include "analysis/archive_check.h"

#include <gtest/gtest.h>

namespace tallyscope {
namespace {

constexpr LocalSeconds kDay = 86400;
constexpr LocalSeconds k2026 = 20454 * kDay;  // 2026-01-01

Call callOf(std::uint64_t sequence, LocalSeconds start, std::string calling = "5550100") {
    Call call;
    call.sequence = std::to_string(sequence);
    call.start = start;
    call.calling = std::move(calling);
    call.called = "5550199";
    call.duration = 30;
    return call;
}

// Adds a file's calls, numbered from `firstSequence` and a minute apart from `firstStart`,
// each record's bytes its sequence number and start.
void addFile(ArchiveCheck& check, std::uint32_t file, std::uint64_t firstSequence, int records,
             LocalSeconds firstStart) {
    for (int r = 0; r < records; ++r) {
        const Call call = callOf(firstSequence + r, firstStart + 60 * r);
        const std::uint64_t bytes[2] = {firstSequence + r, static_cast<std::uint64_t>(*call.start)};
        const ArchiveRecord at{file, static_cast<std::uint64_t>(r + 1)};
        check.addBytes(at, std::span(reinterpret_cast<const std::uint8_t*>(bytes), sizeof bytes));
        check.addCall(at, call);
    }
}

TEST(ArchiveCheck, AContinuousArchiveIsClean) {
    ArchiveCheck check({"a", "b", "c"});
    addFile(check, 0, 1, 100, k2026);
    addFile(check, 1, 101, 100, k2026 + kDay);
    addFile(check, 2, 201, 100, k2026 + 2 * kDay);
    const ArchiveReport report = check.finish();
    EXPECT_TRUE(report.clean());
    EXPECT_EQ(report.numbered, 300u);
    EXPECT_EQ(report.timed, 300u);
    EXPECT_EQ(report.files[2].records, 100u);
    EXPECT_EQ(report.files[1].lastStart, k2026 + kDay + 99 * 60);
}

TEST(ArchiveCheck, GapsAndRepeatsAreRunsWithTheRecordsAroundThem) {
    ArchiveCheck check({"jan.bill", "feb.bill", "mar.bill"});
    // In time order jan (1-100), mar (111-160), feb (151-170): 101 to 110 are missing, and
    // feb repeats 151 to 160. mar is listed after feb but its calls come first.
    addFile(check, 0, 1, 100, k2026);
    addFile(check, 1, 151, 20, k2026 + 60 * kDay);
    addFile(check, 2, 111, 50, k2026 + 30 * kDay);
    const ArchiveReport report = check.finish();
    EXPECT_FALSE(report.clean());
    EXPECT_EQ(report.order, (std::vector<std::uint32_t>{0, 2, 1}));
    ASSERT_EQ(report.runs.size(), 2u);
    const SequenceRun& gap = report.runs[0];
    EXPECT_EQ(gap.kind, SequenceRun::Kind::Gap);
    EXPECT_EQ(gap.from, 101u);
    EXPECT_EQ(gap.to, 110u);
    EXPECT_EQ(gap.count, 10u);
    EXPECT_EQ(gap.before, (ArchiveRecord{0, 100}));
    EXPECT_EQ(gap.after, (ArchiveRecord{2, 1}));
    const SequenceRun& repeat = report.runs[1];
    EXPECT_EQ(repeat.kind, SequenceRun::Kind::Repeat);
    EXPECT_EQ(repeat.from, 151u);
    EXPECT_EQ(repeat.to, 160u);
    EXPECT_EQ(repeat.count, 10u);
    EXPECT_EQ(repeat.before, (ArchiveRecord{2, 41}));  // mar holds 151 first, in time order
    EXPECT_EQ(repeat.after, (ArchiveRecord{1, 1}));
    EXPECT_EQ(report.gapRuns, 1u);
    EXPECT_EQ(report.missingNumbers, 10u);
    EXPECT_EQ(report.repeatRuns, 1u);
    EXPECT_EQ(report.repeatedRecords, 10u);
    EXPECT_EQ(report.overlaps, 0u);
    ASSERT_EQ(report.fileProblems.size(), 1u);
    EXPECT_EQ(report.fileProblems[0].kind, FileOrderProblem::Kind::OutOfOrder);
    EXPECT_EQ(report.fileProblems[0].earlier, 1u);
    EXPECT_EQ(report.fileProblems[0].later, 2u);
    // Records of the same bytes are not among them: every record differs.
    EXPECT_EQ(report.sameBytesGroups, 0u);
}

TEST(ArchiveCheck, DuplicatesByBytesAndByCallAndOverlappingFiles) {
    ArchiveCheck check({"x", "y"});
    addFile(check, 0, 1, 10, k2026);  // starts k2026 to k2026 + 540
    addFile(check, 1, 11, 10, k2026 + 600);
    // y record 11 is x record 3 again, byte for byte; y record 12 records x record 5's call
    // with other bytes and another sequence number.
    const std::uint64_t copy[2] = {3, static_cast<std::uint64_t>(k2026 + 120)};
    const std::uint64_t other[2] = {99, 99};
    check.addBytes({1, 11}, std::span(reinterpret_cast<const std::uint8_t*>(copy), sizeof copy));
    check.addCall({1, 11}, callOf(3, k2026 + 120));
    check.addBytes({1, 12}, std::span(reinterpret_cast<const std::uint8_t*>(other), sizeof other));
    check.addCall({1, 12}, callOf(21, k2026 + 240));
    // A call that differs from x record 6 in its calling number only is another call.
    check.addCall({1, 13}, callOf(22, k2026 + 300, "5550101"));
    const ArchiveReport report = check.finish();
    EXPECT_EQ(report.sameBytesGroups, 1u);
    EXPECT_EQ(report.sameBytesRecords, 1u);
    ASSERT_EQ(report.sameBytes.size(), 1u);
    EXPECT_EQ(report.sameBytes[0].records, (std::vector<ArchiveRecord>{{0, 3}, {1, 11}}));
    EXPECT_EQ(report.sameCallGroups, 2u);
    std::vector<std::vector<ArchiveRecord>> calls;
    for (const DuplicateGroup& group : report.sameCall) {
        calls.push_back(group.records);
    }
    std::sort(calls.begin(), calls.end(),
              [](const auto& a, const auto& b) { return a[0].record < b[0].record; });
    EXPECT_EQ(calls,
              (std::vector<std::vector<ArchiveRecord>>{{{0, 3}, {1, 11}}, {{0, 5}, {1, 12}}}));
    // y's calls now start at k2026 + 120, before x's last at k2026 + 540.
    EXPECT_EQ(report.overlaps, 1u);
    EXPECT_EQ(report.outOfOrder, 0u);
    ASSERT_EQ(report.runs.size(), 1u);
    EXPECT_EQ(report.runs[0].kind, SequenceRun::Kind::Repeat);
    EXPECT_EQ(report.runs[0].from, 3u);
    EXPECT_EQ(report.runs[0].to, 3u);
    EXPECT_EQ(report.runs[0].before, (ArchiveRecord{0, 3}));
    EXPECT_EQ(report.runs[0].after, (ArchiveRecord{1, 11}));
}

TEST(ArchiveCheck, SequenceNumbersAreDecimalOrHex) {
    EXPECT_EQ(sequenceNumber("42"), 42u);
    EXPECT_EQ(sequenceNumber("0x0000012A"), 298u);
    EXPECT_EQ(sequenceNumber(""), std::nullopt);
    EXPECT_EQ(sequenceNumber("12a"), std::nullopt);
    EXPECT_EQ(sequenceNumber("-1"), std::nullopt);
    EXPECT_EQ(sequenceNumber("0x"), std::nullopt);
}

}  // namespace
}  // namespace tallyscope
