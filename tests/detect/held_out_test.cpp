// Detection and checks measured on files of the second maker (held_out_files.h), which the
// detector was never tuned on. The figures go to standard output as one table per entry; the
// assertions hold the targets: checks clean on legal files and alert on every injected fault,
// no confident guess on text, random bytes or empty files, and the right type and byte order
// first for files of 3 or more records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "detect/detect.h"
#include "detect/held_out_files.h"
#include "detect/record_check.h"
#include "reader/open_commands.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using heldout::ByteVector;
using heldout::FileShape;
using heldout::MadeFile;

// Runs detectType and checkIndex over files built by makeFile and compares the outcome with the
// entry each file was made for. framedEntries picks the entries; detection reads the bytes through
// MemorySource, which only refers to them, so the vector must outlive the source, and Tally adds
// up results per entry and record count. The check tests write the bytes to disk first, since
// openPaths takes paths, and fieldInRecord finds where to plant a fault. Each test seeds its own
// generator and draws from it in loop order, so changing a loop changes the files made after it.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(const ByteVector& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override {
        // Has to come before the subtraction below: the sizes are unsigned, so an offset past the
        // end would wrap round to a huge count.
        if (offset >= bytes_.size()) {
            return 0;
        }
        // A read that runs over the end is cut short: 100 bytes asked for at offset 2000 of 2048
        // give 48.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_.size() - offset));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
        return n;
    }

  private:
    const ByteVector& bytes_;
};

// One candidate can stand for several entries, so a match means being in its list.
bool holds(const TypeCandidate& candidate, int index) {
    return std::any_of(candidate.entries.begin(), candidate.entries.end(),
                       [index](const CatalogueEntry* e) { return e->index == index; });
}

// Hands out pointers into the catalogue, not copies, so it counts on Catalogue() returning a list
// that outlives this call. Entries without framing are left out because makeFile builds only
// fixed-size and block files.
std::vector<const CatalogueEntry*> framedEntries() {
    std::vector<const CatalogueEntry*> entries;
    for (const CatalogueEntry& entry : Catalogue()) {
        if (entry.builtIn && entry.framing != Framing::None) {
            entries.push_back(&entry);
        }
    }
    return entries;
}

// What one group of files scored.
struct Tally {
    int files = 0;
    int rightFirst = 0;  // the right entries first, alone
    // The right entries share the first score with others: the files' records are framed and
    // laid out alike by both, so nothing in them can tell.
    int tiedFirst = 0;
    int rightOrder = 0;  // of those first: decided and right, or a layout that ignores the order
    int undecided = 0;
    int confidentWrong = 0;  // a clear choice, and the wrong one

    // True when the right entries came first.
    bool add(const Detection& detection, int index, bool network) {
        ++files;
        // Judged before the early returns below, so a wrong clear choice is counted however the
        // entry itself ranks. Only the type matters here; a clear choice of the right type in the
        // wrong byte order shows up as a shortfall in rightOrder instead.
        const TypeCandidate* clear = detection.clearChoice();
        if (clear && !holds(*clear, index)) {
            ++confidentWrong;
        }
        if (detection.candidates.empty()) {
            return false;
        }
        const TypeCandidate& best = detection.candidates.front();
        // The first candidate that holds the entry stands for it, and its byte order is the one
        // judged below. Coming first depends on score, not place: with scores 90, 90 and 70 the
        // second candidate still counts as first, the third does not.
        auto right = std::find_if(detection.candidates.begin(), detection.candidates.end(),
                                  [&](const TypeCandidate& c) { return holds(c, index); });
        if (right == detection.candidates.end() || right->score < best.score) {
            return false;
        }
        // An equal score spoils the lead only when that candidate does not hold the entry.
        const bool alone = std::none_of(
            detection.candidates.begin(), detection.candidates.end(),
            [&](const TypeCandidate& c) { return !holds(c, index) && c.score == best.score; });
        ++(alone ? rightFirst : tiedFirst);
        // An order that was decided wrongly raises neither counter, which is how the test can tell
        // it from an undecided one.
        if (right->orderUndecided) {
            ++undecided;
        } else if (!right->networkOrder || *right->networkOrder == network) {
            ++rightOrder;
        }
        return true;
    }
};

constexpr int kSeeds = 3;
// Files of 1 and 2 records must only avoid a confident wrong guess; the demands on type and byte
// order start at 3.
const int kRecordCounts[] = {1, 2, 3, 5, 20, 100};

DecodeContext today() {
    return test::context();
}

TEST(HeldOutFiles, DetectionFindsTheTypeAndByteOrder) {
    std::mt19937_64 random(20261225);
    std::map<int, std::map<int, Tally>> byEntry;  // entry -> record count -> tally
    for (const CatalogueEntry* entry : framedEntries()) {
        for (int records : kRecordCounts) {
            for (bool network : {true, false}) {
                // Three rounds in two byte orders make 6 files per table row, 2 of them (seed 2)
                // ending in a partial record. The number seeds nothing: the rounds differ because
                // the shared generator moves on.
                for (int seed = 0; seed < kSeeds; ++seed) {
                    const MadeFile made =
                        heldout::makeFile(*entry, {records, network, seed == 2}, today(), random);
                    const Detection detection =
                        detectType(MemorySource(made.bytes), Catalogue(), today());
                    const bool first =
                        byEntry[entry->index][records].add(detection, entry->index, network);
                    // HELD_OUT_DEBUG=1 lists the candidates of the files whose type did not come
                    // first.
                    if (std::getenv("HELD_OUT_DEBUG") && !first) {
                        std::printf("entry %d, %d records, %s:\n", entry->index, records,
                                    network ? "network" : "machine");
                        for (std::size_t c = 0; c < 3 && c < detection.candidates.size(); ++c) {
                            const TypeCandidate& k = detection.candidates[c];
                            std::string reasons;
                            for (const std::string& r : k.reasons) {
                                reasons += r + "; ";
                            }
                            std::printf("  %s %s %d: %s\n", entryList(k).c_str(),
                                        std::string(byteOrderName(k)).c_str(), k.score,
                                        reasons.c_str());
                        }
                    }
                }
            }
        }
    }
    std::printf(
        "entry | records | files | right first | tied first | right order | "
        "order undecided | confident wrong\n");
    // The maps keep the rows in ascending order, and a failed EXPECT does not end the test, so the
    // whole table is printed even when a row misses its target.
    for (const auto& [index, counts] : byEntry) {
        for (const auto& [records, t] : counts) {
            std::printf("%5d | %7d | %5d | %11d | %10d | %11d | %15d | %15d\n", index, records,
                        t.files, t.rightFirst, t.tiedFirst, t.rightOrder, t.undecided,
                        t.confidentWrong);
            EXPECT_EQ(t.confidentWrong, 0) << "entry " << index << ", " << records;
            if (records >= 3) {
                EXPECT_EQ(t.rightFirst + t.tiedFirst, t.files)
                    << "entry " << index << ", " << records;
                // Fails when any file with the right type in front has its order decided wrongly.
                // With 6 such files, 5 right and 1 undecided pass; 5 right and 0 undecided do not.
                EXPECT_EQ(t.rightOrder + t.undecided, t.rightFirst + t.tiedFirst)
                    << "entry " << index << ", " << records;
            }
        }
    }
}

TEST(HeldOutFiles, NoConfidentGuessOnFilesThatHoldNoRecords) {
    std::mt19937_64 random(7);
    std::vector<std::pair<std::string, ByteVector>> files;
    files.emplace_back("empty", ByteVector{});
    std::string text;
    while (text.size() < 300000) {
        text += "2026-12-25 06:00:00 switch 7 restarted; 1438 calls carried over, none lost.\r\n";
        if (text.size() == 80 * 40 || text.size() > 10000) {
            files.emplace_back("text " + std::to_string(text.size()),
                               ByteVector(text.begin(), text.end()));
            // Doubling the text after each copy reaches large sizes in few files: the copies made
            // past 10000 bytes are 10010, 20097, 40271, 80619 and 161315 bytes long.
            if (text.size() > 10000) {
                text.append(text);
            }
        }
    }
    for (std::size_t size : {100u, 2048u, 4096u, 6000u, 65536u, 1000000u}) {
        ByteVector bytes(size);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        files.emplace_back("random " + std::to_string(size), std::move(bytes));
    }
    std::map<int, int> falseFits;
    for (const auto& [name, bytes] : files) {
        const Detection detection = detectType(MemorySource(bytes), Catalogue(), today());
        EXPECT_EQ(detection.clearChoice(), nullptr) << name;
        for (const TypeCandidate& candidate : detection.candidates) {
            // Plausible scores are only counted and printed; the requirement is the null
            // clearChoice above. A candidate shared by several entries adds one to each of them.
            if (candidate.score >= kPlausibleScore) {
                for (const CatalogueEntry* entry : candidate.entries) {
                    ++falseFits[entry->index];
                }
            }
        }
    }
    std::printf("false fits on %zu non-record files:", files.size());
    for (const auto& [index, count] : falseFits) {
        std::printf(" entry %d: %d;", index, count);
    }
    std::printf("\n");
}

// Checks with today() as it stands: the byte order is not set to match the file, as
// CheckIsCleanOnLegalFiles does.
CheckReport checkBytes(const CatalogueEntry& entry, const test::TempDir& dir,
                       const ByteVector& bytes) {
    const std::string path = dir.write("file.bill", bytes);
    OpenResult opened = openPaths(entry, {path});
    EXPECT_FALSE(opened.error) << entry.index;
    return checkIndex(*opened.index, today());
}

// Streamed into an EXPECT, so it runs only when that check fails. It takes the first example of
// each listed column unchecked, so a column in the report must carry at least one.
std::string faultText(const CatalogueEntry& entry, const CheckReport& report) {
    std::string text;
    for (const ColumnFaults& column : report.columns) {
        text += entry.titles[column.column] + ": " + std::string(column.examples[0].reason) + " (" +
                column.examples[0].hex + "); ";
    }
    const FileCheck& file = report.files.at(0);
    return text + "left over " + std::to_string(file.leftOver);
}

TEST(HeldOutFiles, CheckIsCleanOnLegalFiles) {
    test::TempDir dir;
    std::mt19937_64 random(424242);
    for (const CatalogueEntry* entry : framedEntries()) {
        for (int records : {1, 3, 40}) {
            for (bool network : {true, false}) {
                const MadeFile made =
                    heldout::makeFile(*entry, {records, network}, today(), random);
                DecodeContext context = today();
                // The context has to name the order the file was made in, or multi-byte fields
                // would be read reversed and legal values could look faulty.
                context.networkOrder = network;
                const std::string path = dir.write("legal.bill", made.bytes);
                OpenResult opened = openPaths(*entry, {path});
                const CheckReport report = checkIndex(*opened.index, context);
                EXPECT_TRUE(report.clean()) << "entry " << entry->index << ", " << records << ": "
                                            << faultText(*entry, report);
                // Guards against a report that is clean only because records were passed over.
                EXPECT_EQ(report.records, static_cast<std::uint64_t>(records)) << entry->index;
            }
        }
    }
}

// The first field of the record's layout whose decoding is one of `decodings`, as a record
// offset; -1 when none lies in the record's own bytes.
int fieldInRecord(const heldout::RecordPlace& place, std::initializer_list<Decoding> decodings) {
    // field.offset counts in the bytes the layout reads, and fromRecord turns it into a place in
    // the record: offset 10 with fromRecord[10] = 14 gives 14. A field that is out of range or
    // mapped to -1 is passed over and the search goes on. Only the field's first byte is
    // translated.
    for (const Field& field : place.layout->fields()) {
        if (std::find(decodings.begin(), decodings.end(), field.decoding) != decodings.end() &&
            field.offset < place.fromRecord.size() && place.fromRecord[field.offset] >= 0) {
            return place.fromRecord[field.offset];
        }
    }
    return -1;
}

TEST(HeldOutFiles, CheckReportsEveryInjectedFault) {
    using enum Decoding;
    test::TempDir dir;
    std::mt19937_64 random(99);
    for (const CatalogueEntry* entry : framedEntries()) {
        const MadeFile made = heldout::makeFile(*entry, {5, true}, today(), random);
        // The faults for single fields go into the second of five records, so whole records lie on
        // both sides.
        const heldout::RecordPlace& second = made.records.at(1);
        std::vector<std::pair<std::string, ByteVector>> faulty;
        // Both branches plant the digits 1 and 13. Read high nibble first that is 0x1D, read low
        // nibble first 0xD1. An entry with neither kind of field gets no digit fault.
        if (int at = fieldInRecord(second, {BcdHighFirst, BcdHighFirstE}); at >= 0) {
            ByteVector bytes = made.bytes;
            bytes[second.offset + static_cast<std::size_t>(at)] = 0x1D;
            faulty.emplace_back("bad digit", std::move(bytes));
        } else if (int low = fieldInRecord(second, {BcdLowFirst, BcdLowFirstF}); low >= 0) {
            ByteVector bytes = made.bytes;
            bytes[second.offset + static_cast<std::size_t>(low)] = 0xD1;
            faulty.emplace_back("bad digit", std::move(bytes));
        }
        if (int at = fieldInRecord(second, {AmaStartTime}); at >= 0) {
            ByteVector bytes = made.bytes;
            // 13 is the smallest value past the last month, so a range check that is off by one
            // would miss it.
            bytes[second.offset + static_cast<std::size_t>(at)] = 13;
            faulty.emplace_back("month 13", std::move(bytes));
        }
        if (int at = fieldInRecord(second, {Time2000Ms}); at >= 0) {
            ByteVector bytes = made.bytes;  // 2068, whichever the byte order
            // Relies on the field's first four bytes lying side by side in the record, as only the
            // first was looked up.
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(second.offset) + at, 4, 0x7F);
            faulty.emplace_back("time ahead", std::move(bytes));
        }
        ByteVector cut = made.bytes;
        // Needs no particular field, so every entry gets at least this fault. It leaves the last
        // record or block incomplete.
        cut.resize(cut.size() - 7);
        faulty.emplace_back("cut record", std::move(cut));
        if (!made.blocks.empty()) {
            ByteVector bytes = made.bytes;
            // Byte 14 is the low byte of the block length. Flipping this bit changes the length by
            // 8 whatever it was: 0x0200 becomes 0x0208, and 0x0208 becomes 0x0200.
            bytes[made.blocks[0] + 14] ^= 0x08;
            faulty.emplace_back("wrong block length", std::move(bytes));
        }
        for (const auto& [name, bytes] : faulty) {
            EXPECT_FALSE(checkBytes(*entry, dir, bytes).clean())
                << "entry " << entry->index << ": " << name;
        }
    }
}

}  // namespace
}  // namespace tallyscope
