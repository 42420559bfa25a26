// Type detection on sample files of every entry, on files that are no record file, and on a
// huge file of which only a bounded sample may be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "detect/detect.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;

// The bytes in memory, then `virtualSize` - bytes.size() zero bytes; counts what is read.
class MemorySource final : public ByteSource {
  public:
    // size_ is taken from the member bytes_, which is declared first and so already filled; the
    // name bytes_ matters, as the parameter has been moved from by then. A virtualSize below the
    // real byte count, the default 0 included, gives the real size.
    explicit MemorySource(ByteVector bytes, std::uint64_t virtualSize = 0)
        : bytes_(std::move(bytes)), size_(std::max<std::uint64_t>(virtualSize, bytes_.size())) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override {
        // An offset at or past the end reads nothing; this check also keeps size_ - offset below
        // from wrapping around.
        if (offset >= size_) {
            return 0;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
        for (std::size_t i = 0; i < n; ++i) {
            // Bytes past the real ones are made up as zeros on the spot, so a file of gigabytes
            // costs only the memory of its head.
            buffer[i] = offset + i < bytes_.size() ? bytes_[offset + i] : 0;
        }
        bytesRead_ += n;
        return n;
    }
    std::uint64_t bytesRead() const { return bytesRead_; }

  private:
    ByteVector bytes_;
    std::uint64_t size_;
    // Mutable because readAt is const in the interface yet has to count.
    mutable std::uint64_t bytesRead_ = 0;
};

Detection detect(const ByteVector& bytes) {
    return detectType(MemorySource(bytes), Catalogue(), test::context());
}

// One candidate may stand for several entries that cannot be told apart, so a sample's entry is
// looked for among all of them rather than compared with the first.
bool holds(const TypeCandidate& candidate, int index) {
    return std::any_of(candidate.entries.begin(), candidate.entries.end(),
                       [index](const CatalogueEntry* e) { return e->index == index; });
}

TEST(Detect, EverySampleFileFindsItsEntryAndByteOrderFirst) {
    for (const CatalogueEntry& entry : Catalogue()) {
        if (entry.framing == Framing::None) {
            continue;
        }
        for (bool network : {true, false}) {
            const ByteVector file =
                samples::sampleFile(entry, 50, 7 + entry.index, test::context(network));
            const Detection detection = detect(file);
            // An assertion that ends the test, since front() on an empty list is undefined.
            ASSERT_FALSE(detection.candidates.empty()) << entry.index;
            const TypeCandidate& best = detection.candidates.front();
            EXPECT_TRUE(holds(best, entry.index)) << entry.index << " got " << entryList(best);
            EXPECT_GE(best.score, kPlausibleScore) << entry.index;
            // The order is compared only when the candidate has one and the sample settled it; an
            // undecided order is checked through clearChoice below.
            if (best.networkOrder && !best.orderUndecided) {
                EXPECT_EQ(*best.networkOrder, network) << entry.index;
            }
            // Clear, or clear but for a byte order the sample cannot tell (HK's one field in
            // that order is a record code): then nothing is chosen without the user.
            if (best.orderUndecided) {
                EXPECT_TRUE(detection.orderUndecided()) << entry.index;
                EXPECT_EQ(detection.clearChoice(), nullptr) << entry.index;
            } else {
                EXPECT_NE(detection.clearChoice(), nullptr) << entry.index;
            }
        }
    }
}

// Made for entry 3 alone, the file must be reported as 1, 3 and 5 together. Its five records of
// 559 bytes with no header give the size reason "559 n bytes (n = 5)".
TEST(Detect, EntriesWithOneLayoutAndFramingAreOneCandidate) {
    const ByteVector file = samples::sampleFile(test::entry(3), 5, 1, test::context());
    const Detection detection = detect(file);
    const TypeCandidate& best = detection.candidates.front();
    EXPECT_EQ(entryList(best), "1, 3, 5");
    EXPECT_EQ(byteOrderName(best), "network");
    EXPECT_EQ(best.reasons.front(), "559 n bytes (n = 5)");
}

TEST(Detect, MachineOrderFilesAreToldApart) {
    const ByteVector file = samples::sampleFile(test::entry(0), 3, 1, test::context(false));
    const Detection detection = detect(file);
    EXPECT_EQ(entryList(detection.candidates.front()), "0");
    EXPECT_EQ(byteOrderName(detection.candidates.front()), "machine");
    // The same entries in network order score lower but are no competitor for a choice.
    const auto network = std::find_if(
        detection.candidates.begin(), detection.candidates.end(), [](const TypeCandidate& c) {
            return entryList(c) == "0" && byteOrderName(c) == "network";
        });
    ASSERT_NE(network, detection.candidates.end());
    EXPECT_LT(network->score, detection.candidates.front().score);
    // Compares addresses, not contents: the choice points into the detection's own candidate list,
    // so it is valid only as long as that detection lives.
    EXPECT_EQ(detection.clearChoice(), &detection.candidates.front());
}

TEST(Detect, FilesThatAreNoRecordFileFitNothing) {
    // A fixed seed makes the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    ByteVector random(100000);
    for (auto& b : random) {
        b = static_cast<std::uint8_t>(rng());
    }
    std::string text;
    while (text.size() < 20000) {
        text += "A line of an ordinary text file, as a README holds: 12 words or so.\n";
    }
    const ByteVector textBytes(text.begin(), text.end());
    // The zero file is 64 + 10 × 559 = 5,654 bytes, a size that fits entry 0's header and ten
    // records exactly. A fitting size alone must therefore not make a type plausible.
    for (const ByteVector& file : {random, textBytes, ByteVector(64 + 10 * 559, 0)}) {
        const Detection detection = detect(file);
        EXPECT_FALSE(detection.anyPlausible())
            << entryList(detection.candidates.front()) << " " << detection.candidates.front().score;
        EXPECT_EQ(detection.clearChoice(), nullptr);
    }
    // An empty file yields no candidates at all, not merely poor ones, so callers must check
    // before taking the first.
    EXPECT_TRUE(detect({}).candidates.empty());
}

// The whole file is 64 + 20 × 559 = 11,244 bytes. Without its last 100, 19 records remain whole
// and the twentieth keeps 559 - 100 = 459 bytes, the remainder named in the reason.
TEST(Detect, CutFilesStillFitAndSayWhatIsLeftOver) {
    ByteVector file = samples::sampleFile(test::entry(0), 20, 3, test::context());
    file.resize(file.size() - 100);
    const Detection detection = detect(file);
    const TypeCandidate& best = detection.candidates.front();
    EXPECT_EQ(entryList(best), "0");
    EXPECT_GE(best.score, kPlausibleScore);
    EXPECT_EQ(best.reasons.front(), "559 n + 64 bytes (n = 19), 459 bytes left over");
}

// The file is entry 12's. With 14 chosen, 12 is offered; with 12 itself chosen, nothing is, as
// there is no better fit to suggest.
TEST(Detect, OffersABetterTypeOnlyWhenTheChosenOneFitsPoorly) {
    const ByteVector file = samples::sampleFile(test::entry(12), 10, 2, test::context());
    const Detection detection = detect(file);
    const TypeCandidate* other = betterType(detection, test::entry(14), true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(entryList(*other), "12");
    EXPECT_EQ(betterType(detection, test::entry(12), true), nullptr);
    // The viewer reads in one byte order; a candidate of the other one is not offered.
    const ByteVector machine = samples::sampleFile(test::entry(12), 10, 2, test::context(false));
    EXPECT_EQ(betterType(detect(machine), test::entry(14), true), nullptr);
}

TEST(Detect, AHugeFileIsReadOnlyInABoundedSample) {
    const ByteVector head = samples::sampleFile(test::entry(21), 100, 1, test::context());
    // Six billion is above what 32 bits hold, so sizes and offsets must stay 64-bit all the way.
    // The source is a named variable because its read count is needed after the detection.
    MemorySource source(head, 6'000'000'000ULL);
    const Detection detection = detectType(source, Catalogue(), test::context());
    ASSERT_FALSE(detection.candidates.empty());
    EXPECT_LT(source.bytesRead(), 4u << 20);
}

}  // namespace
}  // namespace tallyscope
