/*
 * Looks through a set of record files for missing and repeated sequence numbers, records with
 * equal bytes, calls recorded twice and files out of time order. Adding a record keeps only 64-bit
 * keys, each with the record's packed place; merge() joins the keys of checks over the same paths.
 * finish() ranks the files by first call, sorts the keys and finds gaps and repeats between
 * neighbours. It empties the key lists, so it comes once, after all adding and merging. Examples
 * stop at kArchiveExamples, while the counts go on.
 */
#include "analysis/archive_check.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tallyscope {
namespace {

// The file takes the upper 24 bits and the record the lower 40, so comparing two packed places
// compares files first, then records.
constexpr unsigned kRecordBits = 40;
constexpr std::uint64_t kRecordMask = (std::uint64_t{1} << kRecordBits) - 1;
constexpr std::uint64_t kMostFiles = std::uint64_t{1} << (64 - kRecordBits);

// File 2, record 5 gives 2 * 2^40 + 5 = 2,199,023,255,557. The mask keeps a record number from
// reaching into the file's bits.
std::uint64_t pack(ArchiveRecord at) {
    return std::uint64_t{at.file} << kRecordBits | (at.record & kRecordMask);
}
ArchiveRecord unpack(std::uint64_t at) {
    return {static_cast<std::uint32_t>(at >> kRecordBits), at & kRecordMask};
}

// A 64-bit hash, eight bytes at a time. Two different records share one with odds of about
// n^2 / 2^65 in an archive of n records (3 in a million for ten million records).
class Hash {
  public:
    void add(const std::uint8_t* p, std::size_t size) {
        while (size >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            mix(word);
            p += 8;
            size -= 8;
        }
        // The last 0 to 7 bytes are mixed in with their count in the top byte, even when none are
        // left. So a text ending in a zero byte differs from the same text without it, and "12"
        // then "3" from "1" then "23".
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, size);
        mix(tail ^ (std::uint64_t{size} << 56));
    }
    void add(std::string_view text) {
        add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void add(std::uint64_t value) { mix(value); }
    std::uint64_t value() const {
        // Works on a copy, so asking for the value does not disturb the state.
        std::uint64_t h = state_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

  private:
    void mix(std::uint64_t word) {
        state_ = (state_ ^ word) * 0x9E3779B97F4A7C15ull;
        state_ ^= state_ >> 29;
    }
    std::uint64_t state_ = 0x243F6A8885A308D3ull;
};

// Sorts by key, then by `at` among equal keys: a stable radix sort of the keys, eight bits a
// pass (passes where every key has the same byte are skipped), then the rare runs of equal
// keys by `at`.
template <typename Keyed>
void sortByKeyThenAt(std::vector<Keyed>& keyed) {
    std::vector<Keyed> other(keyed.size());
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::size_t counts[257] = {};
        for (const Keyed& k : keyed) {
            // Counted one place up, so that after the sums counts[b] is where the first key with
            // byte b goes. Bytes 2, 0, 2 put byte 0 at place 0 and byte 2 at place 1.
            ++counts[((k.key >> shift) & 0xFF) + 1];
        }
        // An empty list skips each pass as well, since its counts of 0 equal its size.
        if (std::any_of(counts + 1, counts + 257,
                        [&](std::size_t c) { return c == keyed.size(); })) {
            continue;
        }
        for (std::size_t b = 1; b < 257; ++b) {
            counts[b] += counts[b - 1];
        }
        for (const Keyed& k : keyed) {
            // Keys are taken in their present order, so those with equal bytes keep the order of
            // the earlier passes; the sort by lower bytes would be lost otherwise.
            other[counts[(k.key >> shift) & 0xFF]++] = k;
        }
        keyed.swap(other);
    }
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t j = i + 1;
        while (j < keyed.size() && keyed[j].key == keyed[i].key) {
            ++j;
        }
        if (j - i > 1) {
            std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(i),
                      keyed.begin() + static_cast<std::ptrdiff_t>(j),
                      [](const Keyed& a, const Keyed& b) { return a.at < b.at; });
        }
        i = j;
    }
}

void appendCapped(std::vector<DuplicateGroup>& groups, DuplicateGroup group) {
    if (groups.size() < kArchiveExamples) {
        groups.push_back(std::move(group));
    }
}

}  // namespace

// Takes decimal digits, or hex after 0x: "0x1F" gives 31, and "0017" is the same number as "17".
// Empty text, a sign, a bare "0x", trailing characters or a value beyond 64 bits give nullopt.
std::optional<std::uint64_t> sequenceNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || p != end) {
        return std::nullopt;
    }
    return value;
}

ArchiveCheck::ArchiveCheck(std::vector<std::string> paths) : paths_(std::move(paths)) {
    if (paths_.size() >= kMostFiles) {
        throw std::length_error("an archive check takes fewer than 16,777,216 files");
    }
    files_.resize(paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        files_[i].path = paths_[i];
    }
}

void ArchiveCheck::addBytes(ArchiveRecord at, std::span<const std::uint8_t> bytes) {
    Hash hash;
    hash.add(bytes.data(), bytes.size());
    bytes_.push_back({hash.value(), pack(at)});
    ArchiveFile& file = files_[at.file];
    // The highest record number seen, not a count of calls to addBytes(), so records may come in
    // any order: 3, 1, 2 gives 3.
    file.records = std::max(file.records, at.record);
}

void ArchiveCheck::addCall(ArchiveRecord at, const Call& call) {
    if (const auto number = sequenceNumber(call.sequence)) {
        sequences_.push_back({*number, pack(at)});
    } else {
        ++unnumbered_;
    }
    // A call without a start still counts for the sequence, but takes no part in the time range or
    // the search for repeated calls.
    if (!call.start) {
        return;
    }
    ++timed_;
    ArchiveFile& file = files_[at.file];
    file.firstStart = std::min(file.firstStart.value_or(*call.start), *call.start);
    file.lastStart = std::max(file.lastStart.value_or(*call.start), *call.start);
    // The same call: answered at the same second, between the same numbers, as long.
    Hash hash;
    hash.add(static_cast<std::uint64_t>(*call.start));
    hash.add(call.calling);
    hash.add(call.called);
    std::uint64_t duration = 0;
    if (call.duration) {
        // The duration is compared by its bits. A missing one hashes as eight zero bytes.
        std::memcpy(&duration, &*call.duration, sizeof duration);
    }
    hash.add(duration);
    calls_.push_back({hash.value(), pack(at)});
}

// `other` must have been made from the same paths in the same order, because its packed file
// indices are taken over unchanged. The order of merging does not matter: the rest is sums, minima
// and maxima, and finish() sorts the keys.
void ArchiveCheck::merge(ArchiveCheck&& other) {
    for (auto [mine, theirs] :
         {std::pair{&sequences_, &other.sequences_}, std::pair{&bytes_, &other.bytes_},
          std::pair{&calls_, &other.calls_}}) {
        mine->insert(mine->end(), theirs->begin(), theirs->end());
        theirs->clear();
        // Asks for the memory back list by list, so that both copies of all the keys need not be
        // held at once.
        theirs->shrink_to_fit();
    }
    for (std::size_t i = 0; i < files_.size() && i < other.files_.size(); ++i) {
        ArchiveFile& file = files_[i];
        const ArchiveFile& add = other.files_[i];
        file.records = std::max(file.records, add.records);
        // addCall() sets firstStart and lastStart together, so this one test covers both.
        if (add.firstStart) {
            file.firstStart = std::min(file.firstStart.value_or(*add.firstStart), *add.firstStart);
            file.lastStart = std::max(file.lastStart.value_or(*add.lastStart), *add.lastStart);
        }
    }
    unnumbered_ += other.unnumbered_;
    timed_ += other.timed_;
}

ArchiveReport ArchiveCheck::finish() {
    ArchiveReport report;
    report.files = files_;
    report.unnumbered = unnumbered_;
    // Taken before judgeSequences() empties the list.
    report.numbered = sequences_.size();
    report.timed = timed_;

    // Files by their first call; those without a start keep their place after the others.
    report.order.resize(files_.size());
    for (std::uint32_t i = 0; i < report.order.size(); ++i) {
        report.order[i] = i;
    }
    std::stable_sort(report.order.begin(), report.order.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         const auto& x = files_[a].firstStart;
                         const auto& y = files_[b].firstStart;
                         // Two files with the same start, or both without one, compare equal, and
                         // the stable sort leaves them as listed.
                         return x && (!y || *x < *y);
                     });
    // The inverse of report.order: an order of {2, 0, 1} gives the ranks {1, 2, 0}.
    std::vector<std::uint32_t> rank(files_.size());
    for (std::uint32_t r = 0; r < report.order.size(); ++r) {
        rank[report.order[r]] = r;
    }

    // Keys sort by value, then by archive order (the file's rank, then the record).
    auto inArchiveOrder = [&](std::vector<Keyed>& keyed) {
        for (Keyed& k : keyed) {
            const ArchiveRecord at = unpack(k.at);
            // From here on `at` holds the file's rank instead of its index, so it must go through
            // original() before it enters the report. A list may pass through here only once.
            k.at = pack({rank[at.file], at.record});
        }
        sortByKeyThenAt(keyed);
    };
    auto original = [&](std::uint64_t rankedAt) {
        const ArchiveRecord at = unpack(rankedAt);
        return ArchiveRecord{report.order[at.file], at.record};
    };

    auto judgeSequences = [&] {
        inArchiveOrder(sequences_);
        std::optional<std::uint64_t> repeatEnd;  // the last number held more than once
        bool extending = false;                  // its run is the last one kept
        for (std::size_t i = 0; i < sequences_.size();) {
            std::size_t j = i + 1;
            while (j < sequences_.size() && sequences_[j].key == sequences_[i].key) {
                ++j;
            }
            const std::uint64_t number = sequences_[i].key;
            // i starts a new number, so i - 1 is the last record of the number before it. After 5
            // and 6, a 9 makes a gap from 7 to 8 with 2 missing. Adding 1 cannot overflow, as a
            // larger number follows.
            if (i > 0 && number > sequences_[i - 1].key + 1) {
                ++report.gapRuns;
                report.missingNumbers += number - sequences_[i - 1].key - 1;
                if (report.runs.size() < kArchiveExamples) {
                    report.runs.push_back({SequenceRun::Kind::Gap, sequences_[i - 1].key + 1,
                                           number - 1, number - sequences_[i - 1].key - 1,
                                           original(sequences_[i - 1].at),
                                           original(sequences_[i].at)});
                }
            }
            if (j - i > 1) {
                // The first record of a number is not a repeat: a number held three times adds 2.
                report.repeatedRecords += j - i - 1;
                // Numbers repeated one after another make one run.
                if (repeatEnd && *repeatEnd + 1 == number) {
                    // When the list was full, this run was counted but not kept, and runs.back()
                    // belongs to another. When it was kept, it is still the last, since no gap
                    // lies between consecutive numbers.
                    if (extending) {
                        report.runs.back().to = number;
                        report.runs.back().count += j - i - 1;
                    }
                } else {
                    ++report.repeatRuns;
                    extending = report.runs.size() < kArchiveExamples;
                    if (extending) {
                        report.runs.push_back({SequenceRun::Kind::Repeat, number, number, j - i - 1,
                                               original(sequences_[i].at),
                                               original(sequences_[i + 1].at)});
                    }
                }
                repeatEnd = number;
            }
            i = j;
        }
        sequences_.clear();
    };

    // Writes only through its arguments, so two threads can run it at once on different lists.
    auto duplicates = [&](std::vector<Keyed>& keyed, std::vector<DuplicateGroup>& groups,
                          std::uint64_t& groupCount, std::uint64_t& recordCount) {
        inArchiveOrder(keyed);
        for (std::size_t i = 0; i < keyed.size();) {
            std::size_t j = i + 1;
            while (j < keyed.size() && keyed[j].key == keyed[i].key) {
                ++j;
            }
            if (j - i > 1) {
                ++groupCount;
                recordCount += j - i - 1;
                DuplicateGroup group;
                // The group lists its first kArchiveExamples records in archive order; recordCount
                // has already taken in all but the first.
                for (std::size_t k = i; k < j && k < i + kArchiveExamples; ++k) {
                    group.records.push_back(original(keyed[k].at));
                }
                appendCapped(groups, std::move(group));
            }
            i = j;
        }
        keyed.clear();
    };
    // The three sorts are apart: each on a thread of its own.
    std::jthread sequences(judgeSequences);
    std::jthread bytes([&] {
        duplicates(bytes_, report.sameBytes, report.sameBytesGroups, report.sameBytesRecords);
    });
    duplicates(calls_, report.sameCall, report.sameCallGroups, report.sameCallRecords);
    // Both threads write into `report`, so they must end before it is returned.
    sequences.join();
    bytes.join();

    auto problem = [&](FileOrderProblem::Kind kind, std::uint32_t earlier, std::uint32_t later) {
        ++(kind == FileOrderProblem::Kind::Overlap ? report.overlaps : report.outOfOrder);
        if (report.fileProblems.size() < kArchiveExamples) {
            report.fileProblems.push_back({kind, earlier, later});
        }
    };
    // In time order, a file that starts before one before it has ended overlaps it.
    std::optional<std::uint32_t> latest;  // the file whose calls reach furthest so far
    for (std::uint32_t f : report.order) {
        const ArchiveFile& file = files_[f];
        // Files without a start are last in the order, so none with a start can follow.
        if (!file.firstStart) {
            break;
        }
        // A file's end is the start of its last call. A file that starts exactly then does not
        // overlap.
        if (latest && *file.firstStart < *files_[*latest].lastStart) {
            problem(FileOrderProblem::Kind::Overlap, *latest, f);
        }
        // Keeps the furthest reach, not simply the file before. With files spanning 0 to 100, 10
        // to 20 and 50 to 60, the third overlaps the first, which a comparison with the second
        // would miss.
        if (!latest || *file.lastStart > *files_[*latest].lastStart) {
            latest = f;
        }
    }
    // As listed, a file whose calls start before those of the file listed before it.
    std::optional<std::uint32_t> previous;
    for (std::uint32_t f = 0; f < files_.size(); ++f) {
        if (!files_[f].firstStart) {
            continue;
        }
        if (previous && *files_[f].firstStart < *files_[*previous].firstStart) {
            problem(FileOrderProblem::Kind::OutOfOrder, *previous, f);
        }
        // Moves on even after a problem, so one step back is reported once: starts of 5, 9, 3, 4
        // give only the pair 9 and 3.
        previous = f;
    }
    return report;
}

}  // namespace tallyscope
