// --mask through the real converter: every output format masked, the key's rules, unmask
// giving back the original bytes, show hiding the masked bytes too.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// Masks columns of a sample bill with the converter and compares the results with an unmasked run
// of the same bill. The fixture makes the bill and its plain CSV before each test, and column()
// picks single columns out of CSV output for comparison. Keys reach the converter through the
// environment, by way of keyed(), or through a key file. The tests go from the methods and output
// formats to key handling, then to the way back with unmask, and last to the calls, reconcile and
// show commands, which take the same rules.
constexpr const char* kKey =
    "TALLYSCOPE_MASK_KEY=00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef";
// Differs from kKey so that a test can show the pseudonyms depend on the key.
constexpr const char* kOtherKey =
    "TALLYSCOPE_MASK_KEY=ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

test::CliOptions keyed(const char* key) {
    test::CliOptions options;
    options.environment = {key};
    return options;
}

// Holds what the tests share: bill_ is a type 0 file of 40 records and plain_ its unmasked CSV,
// title line included. Tests write further files into dir_ under names of their own.
class MaskCommand : public ::testing::Test {
  protected:
    // Removing the variable first keeps a key set in the tester's own shell from reaching runs
    // that are meant to have none.
    void SetUp() override {
        ::unsetenv("TALLYSCOPE_MASK_KEY");
        bill_ =
            dir_.write("calls.bill", samples::sampleFile(test::entry(0), 40, 5, test::context()));
        plain_ = runCli({"decode", "-t", "0", "-q", bill_}).out;
    }
    // The texts of column `column` of CSV lines (no quoted commas in these columns).
    static std::vector<std::string> column(const std::string& csv, std::size_t column) {
        // Entry 0 is the column's title, so records start at entry 1. The column must exist in
        // each line, and each line, the last one too, must end in CR LF, because the walk steps
        // from one line end to the next.
        std::vector<std::string> values;
        std::size_t start = 0;
        while (start < csv.size()) {
            const std::size_t end = csv.find("\r\n", start);
            const std::string line = csv.substr(start, end - start);
            std::size_t from = 0;
            for (std::size_t c = 0; c < column; ++c) {
                from = line.find(',', from) + 1;
            }
            // For the last column find gives npos, and the huge length that results makes substr
            // take the rest of the line.
            values.push_back(line.substr(from, line.find(',', from) - from));
            start = end + 2;
        }
        return values;
    }
    TempDir dir_;
    std::string bill_;
    std::string plain_;
};

TEST_F(MaskCommand, EachMethodOnItsColumn) {
    const auto masked =
        runCli({"decode", "-t", "0", "-q", "--mask", "sdnOpNo=ff1", "--mask", "sdnTpNo=hmac",
                "--mask", "sdnDialTpNo=keep:3", "--mask", "wSSID=drop", bill_},
               keyed(kKey));
    ASSERT_EQ(masked.status, 0) << masked.err;
    const auto before = [&](std::size_t c) { return column(plain_, c); };
    const auto after = [&](std::size_t c) { return column(masked.out, c); };
    ASSERT_EQ(after(7).size(), before(7).size());
    // Starts at 1 to pass over the titles. Column 7 is sdnOpNo, 20 sdnTpNo, 15 sdnDialTpNo and 1
    // wSSID, matching the rules given above.
    for (std::size_t r = 1; r < before(7).size(); ++r) {
        // ff1 keeps the length of the number and changes its digits, while hmac puts 16 characters
        // in place of a number of any length.
        EXPECT_EQ(after(7)[r].size(), before(7)[r].size());
        EXPECT_NE(after(7)[r], before(7)[r]);
        EXPECT_EQ(after(20)[r].size(), 16u);
        // With keep:3 a value such as 12345678 becomes 123*****: the length stays visible.
        EXPECT_EQ(after(15)[r],
                  before(15)[r].substr(0, 3) + std::string(before(15)[r].size() - 3, '*'));
        // drop empties the cell but leaves the column in place, so the positions of the later
        // columns do not move.
        EXPECT_EQ(after(1)[r], "");
        EXPECT_EQ(after(11)[r], before(11)[r]);  // not named: as it was
    }
    EXPECT_EQ(after(7)[0], "sdnOpNo");  // the titles stay

    // The same key gives the same pseudonyms, run after run; another key others.
    const auto again =
        runCli({"decode", "-t", "0", "-q", "--mask", "sdnOpNo=ff1", "--mask", "sdnTpNo=hmac",
                "--mask", "sdnDialTpNo=keep:3", "--mask", "wSSID=drop", "--threads", "1", bill_},
               keyed(kKey));
    // The second run uses a single thread, so equal output also shows that masking does not depend
    // on how the work is divided.
    EXPECT_EQ(again.out, masked.out);
    const auto other =
        runCli({"decode", "-t", "0", "-q", "--mask", "sdnTpNo=hmac", bill_}, keyed(kOtherKey));
    for (std::size_t r = 1; r < before(20).size(); ++r) {
        EXPECT_NE(column(other.out, 20)[r], after(20)[r]);
    }
}

TEST_F(MaskCommand, EveryFormatMasked) {
    const std::string number = column(plain_, 7)[1];
    // The test searches whole files for this number. A short one could turn up by chance inside
    // other data and fail a correct run.
    ASSERT_GE(number.size(), 8u);
    for (const std::string format : {"csv", "xml", "html", "jsonl", "xlsx", "sqlite"}) {
        SCOPED_TRACE(format);
        // No -f is given: the format follows from the extension of the output file.
        const std::string out = dir_.file("out." + format);
        const auto run = runCli(
            {"decode", "-t", "0", "-q", "--mask", "sdnOpNo=hmac", "-o", out, bill_}, keyed(kKey));
        ASSERT_EQ(run.status, 0) << run.err;
        if (format == "sqlite") {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sdnOpNo FROM halvex_cx1_v2_0_0_4_sc", -1,
                                         &statement, nullptr),
                      SQLITE_OK);
            int rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const std::string value =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                EXPECT_EQ(value.size(), 16u);
                ++rows;
            }
            // Without this count an empty table would pass, since the loop would check nothing.
            EXPECT_EQ(rows, 40);
            sqlite3_finalize(statement);
            sqlite3_close(db);
        } else if (format != "xlsx") {  // a workbook's strings are compressed
            const std::string text = test::readFile(out);
            EXPECT_EQ(text.find(number), std::string::npos);
        }
    }
}

// The hashes of an unmasked and a masked database of the same records: a hash of the record's
// own bytes would let a masked number be found by trying every number.
TEST_F(MaskCommand, SqliteHashesTheMaskedRow) {
    // Decodes the bill into a fresh database with the given mask arguments and returns the
    // record_hash of each row. The key is passed in both cases, so the mask rule is the only
    // difference between the runs.
    const auto hashes = [&](const std::vector<std::string>& mask) {
        const std::string out = dir_.file("hashes.sqlite");
        std::vector<std::string> args = {"decode", "-t", "0", "-q", "-o", out, bill_};
        args.insert(args.end(), mask.begin(), mask.end());
        // The path is the same for each call, so the earlier database has to go first; otherwise
        // its rows could mix with the new ones.
        std::remove(out.c_str());
        EXPECT_EQ(runCli(args, keyed(kKey)).status, 0);
        sqlite3* db = nullptr;
        sqlite3_open(out.c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT record_hash FROM halvex_cx1_v2_0_0_4_sc", -1, &statement,
                           nullptr);
        std::vector<std::int64_t> values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            values.push_back(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return values;
    };
    const std::vector<std::int64_t> plain = hashes({});
    const std::vector<std::int64_t> masked = hashes({"--mask", "sdnOpNo=hmac"});
    ASSERT_EQ(plain.size(), 40u);
    ASSERT_EQ(masked.size(), 40u);
    for (std::size_t r = 0; r < plain.size(); ++r) {
        EXPECT_NE(masked[r], plain[r]);
    }
    // The hash must stay repeatable under the same key and rules, or equal rows from two runs
    // could not be recognised as equal.
    EXPECT_EQ(hashes({"--mask", "sdnOpNo=hmac"}), masked);  // still the same for the same rows
}

TEST_F(MaskCommand, RefusedWithoutAKey) {
    for (const std::string method : {"hmac", "ff1"}) {
        const auto run = runCli({"decode", "-t", "0", "--mask", "sdnOpNo=" + method, bill_});
        EXPECT_EQ(run.status, 2);
        // The refusal comes before any record is written, so no unmasked output slips out ahead of
        // the error.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("a number hashed without a key can be found by trying every number"),
                  std::string::npos)
            << run.err;
    }
    // keep and drop need none.
    EXPECT_EQ(runCli({"decode", "-t", "0", "-q", "--mask", "sdnOpNo=keep:2", bill_}).status, 0);

    // The key is given here, so the refusal can only be about the column: ff1 works on digits, and
    // dwBillID is not shown as digits.
    const auto hex = runCli({"decode", "-t", "0", "--mask", "dwBillID=ff1", bill_}, keyed(kKey));
    EXPECT_EQ(hex.status, 2);
    EXPECT_NE(hex.err.find("column dwBillID is not digits"), std::string::npos);
}

TEST_F(MaskCommand, KeyFiles) {
    const std::string key = dir_.file("mask.key");
    ASSERT_EQ(runCli({"mask-key", "-o", key}).status, 0);
    // The word struct is needed because stat is also the name of a function.
    struct stat status {};
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    // The mask 0777 leaves just the permission bits, and 0600 lets the owner alone read and write
    // the key.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The key is the first 64 characters of the file, the same length as the hex digits in kKey.
    const std::string secret = test::readFile(key).substr(0, 64);
    EXPECT_EQ(runCli({"mask-key", "-o", key}).status, 1);  // never replaced unasked
    EXPECT_EQ(test::readFile(key).substr(0, 64), secret);

    const auto quiet =
        runCli({"decode", "-t", "0", "-q", "--key-file", key, "--mask", "sdnOpNo=ff1", bill_});
    // This run is the baseline: a key file private to its owner brings no warning.
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    ::chmod(key.c_str(), 0644);
    const auto warned =
        runCli({"decode", "-t", "0", "-q", "--key-file", key, "--mask", "sdnOpNo=ff1", bill_});
    // Wider permissions bring a warning, even with -q, but neither stop the run nor change its
    // output.
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.err.find("can be read by others"), std::string::npos);
    EXPECT_EQ(warned.out, quiet.out);
    // Neither the warning nor the output may repeat the key itself.
    EXPECT_EQ(warned.err.find(secret), std::string::npos);
    EXPECT_EQ(warned.out.find(secret), std::string::npos);

    const std::string bad = dir_.write("bad.key", std::string("not a key at all\n"));
    const auto refused =
        runCli({"decode", "-t", "0", "--key-file", bad, "--mask", "sdnOpNo=ff1", bill_});
    // An unusable key file gives status 1, unlike a missing key, which is a usage error with
    // status 2.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds no key"), std::string::npos);
    // The message must not quote the file, since a file named by mistake may hold some other
    // secret.
    EXPECT_EQ(refused.err.find("not a key at all"), std::string::npos);
}

TEST_F(MaskCommand, UnmaskGivesBackTheBytes) {
    // These arguments go to both decode and unmask: the way back needs the same columns, method,
    // tweak and key as the way there.
    const std::vector<std::string> ruleText = {"--mask",      "sdnOpNo=ff1",  "--mask",
                                               "sdnTpNo=ff1", "--mask-tweak", "vendor-7"};
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = {"decode", "-t", "0", "-q", "-f", format, bill_};
        const std::string original = runCli(args).out;
        args.insert(args.end(), ruleText.begin(), ruleText.end());
        const std::string masked = dir_.write("masked." + format, runCli(args, keyed(kKey)).out);
        // Guards the round trip: if masking changed nothing, unmask could give back the original
        // without doing anything.
        ASSERT_NE(test::readFile(masked), original);
        std::vector<std::string> unmask = {"unmask", masked, "-o", dir_.file("back")};
        unmask.insert(unmask.end(), ruleText.begin(), ruleText.end());
        const auto run = runCli(unmask, keyed(kKey));
        ASSERT_EQ(run.status, 0) << run.err;
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(test::readFile(dir_.file("back")) == original);
        // Without the tweak the digits come back wrong.
        const auto untweaked = runCli(
            {"unmask", masked, "--mask", "sdnOpNo=ff1", "--mask", "sdnTpNo=ff1"}, keyed(kKey));
        // The key and the columns are right in this run, so the missing tweak alone accounts for
        // the difference.
        EXPECT_NE(untweaked.out, original);
    }
    const std::string number = column(plain_, 7)[1];
    const std::string masked = column(
        runCli({"decode", "-t", "0", "-q", "--mask", "sdnOpNo=ff1", bill_}, keyed(kKey)).out, 7)[1];
    // A single value is unmasked without naming a column. It was masked without a tweak, so none
    // is given here either.
    const auto value = runCli({"unmask", "--value", masked}, keyed(kKey));
    EXPECT_EQ(value.status, 0);
    EXPECT_EQ(value.out, number + "\n");
}

// The calls table masks by role; a number gets the same ciphertext there as in decode, and
// unmask reads the table's columns as their roles.
TEST_F(MaskCommand, CallsTable) {
    const auto plain = runCli({"calls", "-q", "-t", "0", bill_});
    const auto masked =
        runCli({"calls", "-q", "-t", "0", "--mask", "@numbers=ff1", bill_}, keyed(kKey));
    ASSERT_EQ(masked.status, 0) << masked.err;
    const std::string decoded =
        runCli({"decode", "-t", "0", "-q", "--mask", "@calling=ff1", bill_}, keyed(kKey)).out;
    // Column 7 is the calling number in both tables, so the two can be compared by the same index.
    EXPECT_EQ(column(masked.out, 7)[1], column(decoded, 7)[1]);  // calling, sdnOpNo
    EXPECT_NE(column(masked.out, 7)[1], column(plain.out, 7)[1]);
    const std::string path = dir_.write("calls.csv", masked.out);
    // The rule names a role and not a column title, so the same argument that masked the table
    // also finds its columns on the way back.
    const auto back = runCli({"unmask", "--mask", "@numbers=ff1", path}, keyed(kKey));
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == plain.out);

    const auto refused =
        runCli({"calls", "-q", "-t", "0", "--mask", "@call_id=ff1", bill_}, keyed(kKey));
    // The key is present and the role is known, but call ids are not plain digits, so ff1 refuses
    // them as it does dwBillID.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("column call_id is not digits"), std::string::npos);
}

TEST_F(MaskCommand, ReconcileDetail) {
    // The other side is the calls table of the same bill, unmasked, so the two sides hold the same
    // numbers.
    const std::string side = dir_.write("side.csv", runCli({"calls", "-q", "-t", "0", bill_}).out);
    const std::string plain = dir_.file("plain.csv");
    const std::string masked = dir_.file("masked.csv");
    runCli({"reconcile", "-q", bill_, "--with", side, "-o", plain});
    const auto run =
        runCli({"reconcile", "-q", bill_, "--with", side, "-o", masked, "--mask", "@numbers=ff1"},
               keyed(kKey));
    ASSERT_NE(run.status, 2) << run.err;
    const std::string detail = test::readFile(masked);
    // Checks the title first, so that the comparisons below are sure to read the calling number.
    ASSERT_EQ(column(detail, 6)[0], "left_calling");
    // Equal numbers must stay equal after masking, or the detail would show differences between
    // the sides that the data does not have.
    EXPECT_EQ(column(detail, 6)[1], column(detail, 13)[1]);  // both sides alike
    EXPECT_NE(column(detail, 6)[1], column(test::readFile(plain), 6)[1]);
    const auto back = runCli({"unmask", "--mask", "@numbers=ff1", masked}, keyed(kKey));
    EXPECT_TRUE(back.out == test::readFile(plain)) << back.err;
}

// Uses keep:2, which needs no key, and looks at both places where show could reveal the number:
// the decoded value and the byte dump. The field covers offsets 13 to 44, so the dump row at hex
// 10, offsets 16 to 31, lies wholly inside it and must be hidden in its hex part and its text part
// alike.
TEST_F(MaskCommand, ShowHidesMaskedBytes) {
    const auto plain = runCli({"show", "-t", "0", "-r", "1", bill_});
    const auto masked = runCli({"show", "-t", "0", "-r", "1", "--mask", "sdnOpNo=keep:2", bill_});
    ASSERT_EQ(masked.status, 0) << masked.err;
    const std::string number = column(plain_, 7)[1];
    // Proves that the search text fits the output. Without it, the check that the masked run lacks
    // this text could pass for the wrong reason.
    EXPECT_NE(plain.out.find("\t" + number + "\n"), std::string::npos);
    EXPECT_EQ(masked.out.find("\t" + number + "\n"), std::string::npos);
    EXPECT_NE(
        masked.out.find("\t" + number.substr(0, 2) + std::string(number.size() - 2, '*') + "\n"),
        std::string::npos);
    // sdnOpNo's 32 bytes from offset 13: every one hidden in the dump.
    EXPECT_NE(masked.out.find(
                  "000010  ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **  ****************"),
              std::string::npos)
        << masked.out;
}

}  // namespace
}  // namespace tallyscope
