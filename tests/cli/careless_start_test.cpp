// The converter started carelessly: with standard descriptors closed, or with the Python
// module's word for an option's value.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::CliOptions;
using test::runCli;
using test::TempDir;

constexpr std::size_t kSunRecord = 559;  // type 1: fixed-size records, no header

ByteVector sunFile(int records) {
    ByteVector file(kSunRecord * records, 0);
    for (int r = 0; r < records; ++r) {
        test::put(file, r * kSunRecord + 2, {0x01, r});
    }
    return file;
}

CliOptions closed(std::vector<int> descriptors) {
    CliOptions options;
    options.closedDescriptors = std::move(descriptors);
    return options;
}

TEST(CarelessStart, ClosedStandardInputIsAnErrorAndNoFileTakesItsPlace) {
    TempDir dir;
    const std::string file = dir.write("s1.bill", sunFile(3));
    const std::string out = dir.file("out.csv");
    const std::string error = "tallyscope-cli: Cannot read standard input: Bad file descriptor\n";
    // Without the check the file opened first took descriptor 0 and was read again as "-".
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{"-"}, std::vector<std::string>{file, "-"}}) {
        std::vector<std::string> args = {"decode", "-t", "1", "-o", out};
        args.insert(args.end(), paths.begin(), paths.end());
        const auto result = runCli(args, closed({0}));
        EXPECT_EQ(result.status, 1) << paths.size();
        EXPECT_EQ(result.err, error) << paths.size();
    }
    // A run that does not ask for standard input is not troubled by its absence.
    const auto plain = runCli({"decode", "-t", "1", "-q", "-o", out, file}, closed({0}));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(test::readFile(out), runCli({"decode", "-t", "1", "-q", file}).out);
}

TEST(CarelessStart, ClosedStandardOutputIsAnError) {
    TempDir dir;
    const std::string file = dir.write("s1.bill", sunFile(3));
    const auto result = runCli({"decode", "-t", "1", "-q", file}, closed({1}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tallyscope-cli: Cannot write file (standard output): Bad file descriptor\n");
}

TEST(CarelessStart, ByteOrderHostIsMachineOrder) {
    TempDir dir;
    const std::string file = dir.write("s1.bill", sunFile(3));
    const auto machine = runCli({"decode", "-t", "1", "-q", "--byte-order", "machine", file});
    const auto host = runCli({"decode", "-t", "1", "-q", "--byte-order", "host", file});
    const auto network = runCli({"decode", "-t", "1", "-q", file});
    ASSERT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(host.out, machine.out);
    EXPECT_NE(host.out, network.out);
}

}  // namespace
}  // namespace tallyscope
