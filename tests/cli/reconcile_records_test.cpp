// reconcile through the real binary: a folder of record files against a partner's CSV made
// from the same calls, with the differences a statement brings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ctime>

#include "calls/call_reader.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// The partner's packed time form, through the C library rather than the code under test.
std::string packedTime(LocalSeconds seconds) {
    // The value is broken down with gmtime_r because it already is local time: localtime_r would
    // shift it by the zone of the machine that runs the test. A value of 0 gives "19700101000000".
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

// Always three decimals, so 60 is written as "60.000" and the reader has to take fractions of a
// second.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

TEST(ReconcileRecords, FolderAgainstAPartnersCsv) {
    TempDir dir;
    const std::string folder = dir.file("exchange");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    constexpr int kCalls = 40;
    dir.write("exchange/a.bill",
              samples::sampleFile(test::entry(13), kCalls / 2, 7, test::context()));
    // Another seed than for a.bill, so the second file is not a copy whose calls would count as
    // duplicates.
    dir.write("exchange/b.bill",
              samples::sampleFile(test::entry(13), kCalls / 2, 8, test::context()));

    // Reads the folder in-process first, so the partner's table can be made from the very calls
    // the command will see.
    CallReadOptions options;
    options.paths = {folder};
    options.entries = {13};
    options.today = test::context().today;
    std::vector<Call> calls;
    // The calls are kept in reading order; the record and line numbers expected at the end count
    // on it.
    forEachCall(options, [&](const Call& call) {
        calls.push_back(call);
        return true;
    });
    // The loop below indexes up to kCalls - 1, so a shorter list must stop the test here.
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kCalls));
    for (const Call& call : calls) {
        // `row` dereferences start and duration without a check, so both must be present in every
        // call.
        ASSERT_TRUE(call.start && call.duration && !call.calling.empty() && !call.called.empty());
    }

    // The partner's clock runs 37 s ahead, a second either way; it writes numbers with 0086.
    std::string csv = "A;B;Call Time;Secs\n";
    // Writes one line of the partner's table; `extra` is added to the duration and `jitter` to the
    // shifted start, both in seconds.
    const auto row = [&](const Call& call, double extra, int jitter) {
        csv += "0086" + call.calling + ";" + call.called + ";" +
               packedTime(*call.start + 37 + jitter) + ";" + seconds(*call.duration + extra) + "\n";
    };
    for (int i = 0; i < kCalls; ++i) {
        // Runs through -1, 0 and 1, so the starts are 36, 37 or 38 s ahead and the estimate has to
        // settle on 37.
        const int jitter = i % 3 - 1;
        if (i == 3) {
            continue;  // a call the partner does not have
        }
        // One extra second stays within the duration tolerance; twenty do not and give the
        // duration mismatch.
        row(calls[i], i == 5 ? 1 : i == 7 ? 20 : 0, jitter);  // rounded up; billed longer
        if (i == 9) {
            row(calls[i], 0, jitter);  // billed twice
        }
    }
    csv += "0086999;888;20230101000000;60\n";  // a call the exchange does not have
    const std::string partner = dir.write("partner.csv", csv);

    const std::string detail = dir.file("detail.csv");
    // The prefix 0086 has to be stripped, or none of the partner's calling numbers would equal the
    // exchange's.
    const auto result = runCli({"reconcile", folder, "--left-type", "13", "--with", partner,
                                "--right-map", "start=Call Time,duration=Secs,calling=A,called=B",
                                "--strip-prefix", "0086", "--today", "2023-06-01", "-o", detail});
    EXPECT_EQ(result.status, 1) << result.err;
    const auto has = [&](const std::string& text) {
        EXPECT_NE(result.out.find(text), std::string::npos) << "[" << text << "]";
    };
    has("left: 40 calls from 2 record files\n");
    // 39 calls in common, one billed twice and one foreign call make 41.
    has("right: 41 calls from 1 table\n");
    has("clock offset of the right side: +37 s (estimated from 39 unambiguous pairs");
    // Of the 39 common calls, one is a second longer and one 20 s longer, which leaves 37. A start
    // that is a second off does not take a call out of this category.
    has("\nmatched                           37           37");
    has("\nmatched within tolerance           1            1");
    has("\nduration mismatch                  1            1");
    has("\nonly left                          1            0");
    has("\nonly right                         0            1");
    has("\nduplicate                          0            1");
    has("\nunreadable                         0            0");
    // The mismatch, the missing call, the foreign call and the duplicate; the call within
    // tolerance is not counted.
    has("\n4 differences to look at\n");
    const std::string rows = test::readFile(detail);
    // Index 3 in `calls` is record 4 of a.bill, since records count from 1.
    EXPECT_NE(rows.find("\r\nonly_left,left," + folder + "/a.bill,4,"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\r\nduplicate,right" + std::string(8, ',') + partner + ",11,"),
              std::string::npos);
}

// A table written by the calls command has the titles and the time form that reconcile expects, so
// it can go in with no map or time format and must match the records it came from.
TEST(ReconcileRecords, TheCallsTableNeedsNoMap) {
    TempDir dir;
    const std::string file =
        dir.write("a.bill", samples::sampleFile(test::entry(13), 25, 3, test::context()));
    for (const char* format : {"csv", "jsonl"}) {
        // The file's extension is what selects the format of the table.
        const std::string table = dir.file(std::string("calls.") + format);
        ASSERT_EQ(
            runCli({"calls", "--type", "13", "--today", "2023-06-01", file, "-o", table, "-q"})
                .status,
            0);
        // The same --today as for the calls command, so both sides read the records with the same
        // date.
        const auto result = runCli(
            {"reconcile", file, "--left-type", "13", "--today", "2023-06-01", "--with", table});
        EXPECT_EQ(result.status, 0) << format << "\n" << result.out << result.err;
        // All 25 are matched outright: writing the table and reading it back must not cost any
        // precision that would move a call to another category.
        EXPECT_NE(result.out.find("\nmatched                           25           25"),
                  std::string::npos)
            << result.out;
    }
}

}  // namespace
}  // namespace tallyscope
