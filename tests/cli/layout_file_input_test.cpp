// --layout named at anything a user may name: a FIFO, a device, a folder, a file that cannot be
// read, a layout too wide, titles with control codes. Each gives one line and ends at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::CliOptions;
using test::CliProcess;
using test::runCli;
using test::TempDir;

// Runs the converter, killing it when it has not ended after a minute (a run that blocks
// reading a FIFO never would): that counts as a failure, not a hang of the tests.
test::CommandResult runEnding(const std::vector<std::string>& args,
                              const CliOptions& options = {}) {
    CliProcess process(args, options);
    for (int waited = 0; waited < 600 && process.running(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    process.signal(SIGKILL);
    process.wait();
    return process.result();
}

CliOptions guarded() {
    CliOptions options;
#if !defined(__SANITIZE_ADDRESS__)
    options.addressSpace = std::size_t{1} << 30;  // a device read to the end ends here
#endif
    return options;
}

TEST(LayoutFileInput, WhatIsNoRegularFileIsRefusedWithoutReadingIt) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.layout");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.layout"));
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {fifo, "is a FIFO"},
        {"/dev/zero", "is a device"},
        {"/dev/urandom", "is a device"},
        {dir.file("folder.layout"), "is a folder"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"types", "decode"}) {
            std::vector<std::string> args = {command, "--layout", c.path};
            if (command == "decode") {
                args.insert(args.end(), {"-t", "0", "/dev/null"});
            }
            const auto result = runEnding(args, guarded());
            EXPECT_EQ(result.status, 2) << c.path << " " << command;
            EXPECT_EQ(result.err,
                      "tallyscope-cli: " + c.path + ": " + c.reason + ", not a layout file\n")
                << command;
        }
    }
}

TEST(LayoutFileInput, AReadErrorIsReportedAsOne) {
    TempDir dir;
    const std::string layout = dir.write("mine.layout", std::string("record 4\n0 a 0 4 hex\n"));
    CliOptions options;
    options.environment = {std::string("LD_PRELOAD=") + TALLYSCOPE_READ_FAULT_PATH,
                           "TALLYSCOPE_FAIL_READS=" + layout,
                           std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                               (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")};
    const auto result = runCli({"types", "--layout", layout}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tallyscope-cli: " + layout + ": cannot read: Input/output error\n");
}

TEST(LayoutFileInput, MessagesSayTheLimitAndShowControlCodes) {
    TempDir dir;
    std::string wide = "record 1\n";
    for (int c = 0; c <= 65536; ++c) {
        wide += std::to_string(c) + " a 0 1 hex\n";
    }
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {wide, ":65538: a layout holds at most 65536 columns, numbered 0 to 65535"},
        {std::string("record 4\n0 \"a\0b\" 0 4 hex\n", 24),
         ":2: column title 'a\\x00b' holds a character titles cannot hold (< > & ' or a "
         "control code)"},
        {"record 4\n0 a 0 4 he\x1B[2Jx\n", ":2: unknown decoding 'he\\x1B[2Jx'"},
    };
    for (const Case& c : cases) {
        const std::string layout = dir.write("mine.layout", c.text);
        const auto result = runCli({"types", "--layout", layout});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "tallyscope-cli: " + layout + c.message + "\n");
    }
}

TEST(LayoutFileInput, TypeAutoSaysAFifoCannotBeOpened) {
    TempDir dir;
    const std::string fifo = dir.file("calls.bill");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string type : {"13", "auto"}) {
        const auto result = runEnding({"decode", "-t", type, "-o", dir.file("out.csv"), fifo});
        EXPECT_EQ(result.status, 1) << type;
        EXPECT_EQ(result.err, "tallyscope-cli: Cannot open file " + fifo + "\n") << type;
    }
}

TEST(LayoutFileInput, TitlesThatAreNoGbkStillMakeWellFormedXml) {
    TempDir dir;
    // 0x80 alone, FE 80 (shaped like a pair, no character), and a real pair (北).
    const std::string layout =
        dir.write("mine.layout", std::string("record 2\n0 a\x80z 0 1 hex\n1 \xFE\x80x 1 1 hex\n"
                                             "2 \xB1\xB1 0 2 hex-bytes\n"));
    const std::string input = dir.write("in.bill", std::string("\x01\x02"));
    const std::string out = dir.file("out.xml");
    const auto result = runCli({"decode", "--layout", layout, "-t", "22", "-q", "-o", out, input});
    ASSERT_EQ(result.status, 0) << result.err;
    // A byte that is no GBK is one a name cannot hold, as in cells it is one "?".
    const std::string xml = test::readFile(out);
    EXPECT_NE(xml.find("\t\t<a_z>01</a_z>\r\n\t\t<_x>02</_x>\r\n\t\t<\xB1\xB1>0102</\xB1\xB1>"),
              std::string::npos)
        << xml;
    const int status = std::system(("xmllint --noout --encode UTF-8 " + out + " 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << "xmllint refuses the file";
}

}  // namespace
}  // namespace tallyscope
