// Helpers shared by the tests: byte fixtures, temporary folders, running the converter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "records/decode_context.h"
#include "records/layout.h"
#include "records/row.h"

namespace tallyscope::test {

using ByteVector = std::vector<std::uint8_t>;

// A record of `size` bytes, zero but for `bytes` placed at `offset`.
ByteVector recordWith(std::size_t size, std::size_t offset, const std::vector<int>& bytes);
void put(ByteVector& record, std::size_t offset, const std::vector<int>& bytes);
void putText(ByteVector& record, std::size_t offset, const std::string& text);

// A fixed context: network order unless told otherwise, today 2023-06-01.
DecodeContext context(bool networkOrder = true);

// Decodes one record with a layout into a row of `columns` cells (default: the layout's).
Row decode(const Layout& layout, const ByteVector& record, const DecodeContext& ctx = context(),
           std::size_t columns = 0);

// One cell under both byte orders: a zero record with `bytes` at `offset`, decoded with the
// switch set and clear.
struct ByteOrderCase {
    std::size_t offset;
    std::vector<int> bytes;  // a vector: an initializer_list member would dangle
    std::size_t column;
    std::string network;
    std::string machine;
};
void expectByteOrderCases(const Layout& layout, std::size_t recordSize,
                          const std::vector<ByteOrderCase>& cases);

// How many fields show each byte of a record of `size` bytes; a field reaching past the record
// fails the test.
std::vector<int> byteUses(const Layout& layout, std::size_t size);
// The fields follow each other in column order from byte 0 to the record's end, with no gap
// and no overlap.
void expectFieldsBackToBack(const Layout& layout, std::size_t size);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const ByteVector& bytes) const;
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

std::string readFile(const std::string& path);

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};
// How the converter is started.
struct CliOptions {
    // Run as user and group "nobody" when the tests run as root, whom file modes do not stop.
    bool unprivileged = false;
    std::vector<std::string> environment;  // NAME=VALUE added to the inherited ones
    std::vector<int> closedDescriptors;    // closed before the start (0: no standard input)
    // Limits far above what the work needs, so that work that grows without bound ends (killed
    // by SIGXCPU, or its allocations fail) instead of stalling the tests.
    unsigned cpuSeconds = 0;       // 0: no limit
    std::size_t addressSpace = 0;  // bytes; 0: no limit
};

// Runs the real tallyscope-cli binary with the arguments (no shell).
CommandResult runCli(const std::vector<std::string>& args, const CliOptions& options = {});

// A converter running in the background, its output kept in files.
class CliProcess {
  public:
    explicit CliProcess(const std::vector<std::string>& args, const CliOptions& options = {});
    ~CliProcess();  // kills it if still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    void signal(int number) const;
    // Whether it has not ended yet (then wait() returns at once).
    bool running();
    int pid() const { return pid_; }
    // Waits for the end; the raw wait status.
    int wait();
    CommandResult result();  // after wait(): exit status (-1 when killed), stdout, stderr

  private:
    TempDir dir_;
    int pid_ = -1;
    int status_ = -1;
};

const CatalogueEntry& entry(int index);

}  // namespace tallyscope::test
