/*
 * Builds byte records, checks layouts against them, and runs the converter as a child process
 * whose output is collected from files. A run starts in the CliProcess constructor, which forks
 * and lets execCli prepare the child before replacing it with the converter. The parent then keeps
 * pid_ and status_: running() and wait() reap the child, store its status and set pid_ to -1,
 * which turns later signals and waits into no-ops. result() reads that status and the two files,
 * so it must come after the child has been reaped.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tallyscope::test {

ByteVector recordWith(std::size_t size, std::size_t offset, const std::vector<int>& bytes) {
    ByteVector record(size, 0);
    put(record, offset, bytes);
    return record;
}

// The bounds-checked at() throws when a fixture runs past the record, so a wrong offset ends the
// test instead of writing outside the vector.
void put(ByteVector& record, std::size_t offset, const std::vector<int>& bytes) {
    for (int b : bytes) {
        record.at(offset++) = static_cast<std::uint8_t>(b);
    }
}

void putText(ByteVector& record, std::size_t offset, const std::string& text) {
    for (char c : text) {
        record.at(offset++) = static_cast<std::uint8_t>(c);
    }
}

DecodeContext context(bool networkOrder) {
    DecodeContext ctx;
    ctx.networkOrder = networkOrder;
    ctx.today = CivilDate{2023, 6, 1};
    return ctx;
}

Row decode(const Layout& layout, const ByteVector& record, const DecodeContext& ctx,
           std::size_t columns) {
    Row row;
    // A column count of 0 stands for the layout's own count.
    decodeRecord(layout, Bytes(record.data(), record.size()), ctx,
                 columns ? columns : layout.columnCount(), row);
    return row;
}

void expectByteOrderCases(const Layout& layout, std::size_t recordSize,
                          const std::vector<ByteOrderCase>& cases) {
    for (const ByteOrderCase& c : cases) {
        const ByteVector record = recordWith(recordSize, c.offset, c.bytes);
        EXPECT_EQ(decode(layout, record, context(true)).cell(c.column), c.network)
            << layout.name() << " column " << c.column << ", network order";
        EXPECT_EQ(decode(layout, record, context(false)).cell(c.column), c.machine)
            << layout.name() << " column " << c.column << ", machine order";
    }
}

std::vector<int> byteUses(const Layout& layout, std::size_t size) {
    std::vector<int> uses(size, 0);
    for (const Field& field : layout.fields()) {
        EXPECT_LE(std::size_t{field.offset} + field.size, size)
            << layout.name() << " " << field.title;
        // The end is clamped to the record, so a field that reaches too far fails the check above
        // without counting outside the vector.
        for (std::size_t i = field.offset;
             i < std::min<std::size_t>(field.offset + field.size, size); ++i) {
            ++uses[i];
        }
    }
    return uses;
}

// The end of one field is the required start of the next: after a field at offset 4 of size 2, the
// next must start at 6. The last end must equal the record size.
void expectFieldsBackToBack(const Layout& layout, std::size_t size) {
    std::size_t next = 0;
    for (const Field& field : layout.fields()) {
        EXPECT_EQ(field.offset, next) << layout.name() << " " << field.title;
        next = field.offset + field.size;
    }
    EXPECT_EQ(next, size) << layout.name();
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ is
    // taken only afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tallyscope-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code is used because a destructor must not throw; a failed
    // removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const ByteVector& bytes) const {
    return write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string target = file(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + target);
    }
    return target;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

constexpr uid_t kNobody = 65534;

// In the child: output to the two files, then the converter.
[[noreturn]] void execCli(const std::vector<std::string>& args, const CliOptions& options,
                          const std::string& outPath, const std::string& errPath) {
    // Opened before privileges are dropped: mkdtemp makes the folder accessible to its owner
    // alone, so user nobody could not create files in it when the tests run as root.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // putenv keeps the pointer it is given, so each setting gets a copy that is not freed; the
    // exec discards it with the rest of the child's memory.
    for (const std::string& setting : options.environment) {
        ::putenv(::strdup(setting.c_str()));
    }
    for (const int descriptor : options.closedDescriptors) {
        ::close(descriptor);
    }
    if (options.cpuSeconds > 0) {
        const rlimit limit{options.cpuSeconds, options.cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &limit);
    }
    if (options.addressSpace > 0) {
        const rlimit limit{options.addressSpace, options.addressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.unprivileged && ::geteuid() == 0) {
        // The groups go first, because after setuid the process no longer has the right to change
        // them. If one step fails the child exits with 126 rather than running the converter as
        // root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(126);
        }
    }
    std::vector<char*> argv;
    std::string program = TALLYSCOPE_CLI_PATH;
    argv.push_back(program.data());
    // execv takes pointers to non-const characters, so the arguments are copied. The copies must
    // not be changed or moved once argv points into them.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

CommandResult runCli(const std::vector<std::string>& args, const CliOptions& options) {
    CliProcess process(args, options);
    process.wait();
    return process.result();
}

// Output goes to files so large outputs cannot fill a pipe and stall the child.
CliProcess::CliProcess(const std::vector<std::string>& args, const CliOptions& options) {
    const std::string outPath = dir_.file("stdout"), errPath = dir_.file("stderr");
    // execCli does not return, so only the parent leaves the constructor. If fork fails, pid_ is
    // -1, the other methods skip their system calls and result() reports status -1.
    pid_ = ::fork();
    if (pid_ == 0) {
        execCli(args, options, outPath, errPath);
    }
}

// The wait after the kill reaps the child before dir_, a member, is destroyed and its folder
// removed.
CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void CliProcess::signal(int number) const {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

bool CliProcess::running() {
    // With WNOHANG, waitpid returns the pid only once the child has ended, and that call also
    // reaps it. pid_ is then cleared so that a later signal cannot reach another process given the
    // same number.
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
    }
    return pid_ > 0;
}

int CliProcess::wait() {
    if (pid_ > 0) {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

CommandResult CliProcess::result() {
    CommandResult result;
    result.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    result.out = readFile(dir_.file("stdout"));
    result.err = readFile(dir_.file("stderr"));
    return result;
}

// Throws for an unknown index, so callers can use the reference without a check.
const CatalogueEntry& entry(int index) {
    const CatalogueEntry* found = findCatalogueEntry(std::to_string(index));
    if (!found) {
        throw std::runtime_error("no catalogue entry " + std::to_string(index));
    }
    return *found;
}

}  // namespace tallyscope::test
