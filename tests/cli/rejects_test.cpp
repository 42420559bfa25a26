// decode --rejects through the real binary.
#include <gtest/gtest.h>

#include "detect/record_check.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::runCli;
using test::TempDir;

// Damages one byte of a generated file and checks that decode copies the bad record to the rejects
// file, with its number, offset, reason and bytes in hex, while still writing its row to the full
// output. The second test points --rejects at a path already in use: the output's path ends with
// status 2, an input's path with status 1.
TEST(Rejects, FlaggedRecordsGoBesideTheFullOutput) {
    TempDir dir;
    auto bytes = samples::sampleFile(test::entry(7), 3, 8, test::context());
    bytes[123 + 2 * 123 + 3] = 0x3D;  // OpNo of the third record gets a nibble 0xD
    const std::string path = dir.write("v,elkor.bill", bytes);
    const auto result = runCli({"decode", "-t", "7", "-o", dir.file("all.csv"), "--rejects",
                                dir.file("rejects.csv"), path});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string all = test::readFile(dir.file("all.csv"));
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
    const std::string record(bytes.begin() + 123 + 2 * 123, bytes.end());
    const std::string hex =
        hexBytes(Bytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()), false);
    // Records count from 1 and offsets from the start of the file: 123 header bytes + 2 * 123 =
    // 369. The comma in the file name is why the path is quoted.
    EXPECT_EQ(test::readFile(dir.file("rejects.csv")),
              "file,record,offset,reasons,bytes\r\n\"" + path +
                  "\",3,369,OpNo: digit nibble 13-15," + hex + "\r\n");
    EXPECT_NE(result.err.find("1 record flagged, written to " + dir.file("rejects.csv")),
              std::string::npos);
}

TEST(Rejects, RefusesToWriteOverTheOutputOrAnInput) {
    TempDir dir;
    const std::string path =
        dir.write("a.bill", samples::sampleFile(test::entry(7), 2, 1, test::context()));
    EXPECT_EQ(
        runCli({"decode", "-t7", "-o", dir.file("x.csv"), "--rejects", dir.file("x.csv"), path})
            .status,
        2);
    const auto overInput =
        runCli({"decode", "-t7", "-o", dir.file("x.csv"), "--rejects", path, path});
    EXPECT_EQ(overInput.status, 1);
    // The header and two records of 123 bytes each are still there.
    EXPECT_EQ(test::readFile(path).size(), 123u * 3);
}

}  // namespace
}  // namespace tallyscope
