// Checks across an archive: the files of one record file type taken together, ordered by
// their first call. Sequence numbers that skip or repeat, records held twice (the same bytes,
// or the same call), and files whose time ranges overlap or are listed out of order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"

namespace tallyscope {

// A record of the archive: its file (index among the archive's files) and its number in it,
// 1 for the file's first.
struct ArchiveRecord {
    std::uint32_t file = 0;
    std::uint64_t record = 0;
    bool operator==(const ArchiveRecord&) const = default;
};

struct SequenceRun {
    enum class Kind : std::uint8_t { Gap, Repeat };
    Kind kind = Kind::Gap;
    std::uint64_t from = 0;
    std::uint64_t to = 0;     // inclusive
    std::uint64_t count = 0;  // numbers missing, or records that repeat a number seen before
    // Gap: the records holding from - 1 and to + 1. Repeat: the first record holding `from`
    // and the record that holds it again.
    ArchiveRecord before;
    ArchiveRecord after;
};

// Records that are one and the same: by their bytes, or by the call they record (start,
// calling and called number, duration).
struct DuplicateGroup {
    std::vector<ArchiveRecord> records;  // in archive order; the first is the original
};

struct ArchiveFile {
    std::string path;
    std::uint64_t records = 0;
    std::optional<LocalSeconds> firstStart;  // the earliest start of its calls
    std::optional<LocalSeconds> lastStart;
};

struct FileOrderProblem {
    enum class Kind : std::uint8_t {
        Overlap,    // `later` starts before `earlier` ends
        OutOfOrder  // `later` is listed after `earlier` but its calls start before
    };
    Kind kind = Kind::Overlap;
    std::uint32_t earlier = 0;
    std::uint32_t later = 0;
};

inline constexpr std::size_t kArchiveExamples = 20;  // runs, groups and problems kept of each

struct ArchiveReport {
    std::vector<ArchiveFile> files;    // as given
    std::vector<std::uint32_t> order;  // files by their first start; files without one last
    std::vector<SequenceRun> runs;     // the first kArchiveExamples, by number
    std::uint64_t gapRuns = 0, missingNumbers = 0;
    std::uint64_t repeatRuns = 0, repeatedRecords = 0;
    std::uint64_t numbered = 0;    // records with a sequence number
    std::uint64_t unnumbered = 0;  // records whose sequence is empty or not a number
    std::vector<DuplicateGroup> sameBytes, sameCall;          // the first kArchiveExamples
    std::uint64_t sameBytesGroups = 0, sameBytesRecords = 0;  // records beyond each first
    std::uint64_t sameCallGroups = 0, sameCallRecords = 0;
    std::uint64_t timed = 0;                     // records with a start
    std::vector<FileOrderProblem> fileProblems;  // the first kArchiveExamples
    std::uint64_t overlaps = 0, outOfOrder = 0;

    bool clean() const {
        return gapRuns + repeatRuns + sameBytesGroups + sameCallGroups + overlaps + outOfOrder == 0;
    }
};

// Gathers the records of one type's files, in any order, then judges them together. Adding
// is cheap: 16 bytes a record for each of sequences, byte hashes and call hashes.
class ArchiveCheck {
  public:
    explicit ArchiveCheck(std::vector<std::string> paths);

    // Room for the bytes of so many records, known before they are added.
    void reserveBytes(std::uint64_t records) { bytes_.reserve(records); }
    // The record's bytes as they stand in the file.
    void addBytes(ArchiveRecord at, std::span<const std::uint8_t> bytes);
    // The record read as a call.
    void addCall(ArchiveRecord at, const Call& call);
    // Folds in what another ArchiveCheck over the same files gathered (one per thread).
    void merge(ArchiveCheck&& other);

    ArchiveReport finish();

  private:
    struct Keyed {
        std::uint64_t key;
        std::uint64_t at;  // file in the top 24 bits, record below
    };

    std::vector<std::string> paths_;
    std::vector<Keyed> sequences_, bytes_, calls_;
    std::vector<ArchiveFile> files_;
    std::uint64_t unnumbered_ = 0;
    std::uint64_t timed_ = 0;
};

// The number a sequence text shows: decimal digits, or hex after "0x"; nullopt otherwise.
std::optional<std::uint64_t> sequenceNumber(std::string_view text);

}  // namespace tallyscope
