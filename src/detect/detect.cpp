#include "detect/detect.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>

#include "detect/field_check.h"
#include "reader/record_file.h"
#include "reader/record_index.h"
#include "records/gb/gb_blocks.h"

namespace tallyscope {
namespace {

// The sample: so many records or blocks from the start, the middle and the end of a file.
constexpr std::uint64_t kHeadRecords = 32;
constexpr std::uint64_t kMiddleRecords = 8;
constexpr std::uint64_t kTailRecords = 8;
constexpr std::uint64_t kHeadBlocks = 12;
constexpr std::uint64_t kMiddleBlocks = 4;
constexpr std::uint64_t kTailBlocks = 4;

// Evidence weights of the framing, beside the fields' own (evidenceWeight).
constexpr double kLeftOverWeight = 3.0;
constexpr double kLeftOverFactor = 0.92;  // an exact fit beats one with bytes left over
constexpr double kLineEndWeight = 20.0;   // the one framing mark a text record has
constexpr double kAllTextWeight = 10.0;
// A binary layout whose records are mostly text (or one byte repeated) is not what the file is:
// text digits pass as packed digits, so the fields alone would not say so.
constexpr double kTextFileFactor = 0.3;
constexpr double kBlockEndWeight = 6.0;
constexpr double kSequenceWeight = 2.0;
constexpr double kConstantWeight = 1.0;
constexpr double kOrderHintWeight = 0.5;
// Byte orders whose fields that follow the order weigh less apart than this are not told.
constexpr double kOrderMargin = 3.0;
// A number that rises by one record after record in one byte order cannot in the other: that
// alone settles the order.
constexpr double kRisingOrderWeight = 2 * kOrderMargin;
// Expected weight at which the amount of evidence is 63% convincing.
constexpr double kEvidenceScale = 8.0;

// Reads the file in 64 KiB chunks, each at most once, so that candidates sampling the same
// region share one read.
class SampleReader {
  public:
    explicit SampleReader(const ByteSource& source) : source_(source), size_(source.size()) {}

    std::uint64_t size() const { return size_; }

    // The bytes [offset, offset + length), cut at the end of the file.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> out;
        if (offset >= size_) {
            return out;
        }
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
        out.reserve(length);
        while (out.size() < length) {
            const std::uint64_t at = offset + out.size();
            const std::vector<std::uint8_t>& bytes = chunk(at / kChunk);
            const std::size_t from = static_cast<std::size_t>(at % kChunk);
            if (from >= bytes.size()) {
                break;  // the file shrank
            }
            const std::size_t take = std::min(length - out.size(), bytes.size() - from);
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + take));
        }
        return out;
    }

  private:
    static constexpr std::size_t kChunk = 64 * 1024;

    const std::vector<std::uint8_t>& chunk(std::uint64_t index) {
        auto [it, inserted] = chunks_.try_emplace(index);
        if (inserted) {
            const std::uint64_t at = index * kChunk;
            it->second.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - at)));
            it->second.resize(source_.readAt(at, it->second.data(), it->second.size()));
        }
        return it->second;
    }

    const ByteSource& source_;
    std::uint64_t size_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> chunks_;
};

// Record or block numbers of the sample, ascending, without repeats.
std::vector<std::uint64_t> samplePositions(std::uint64_t count, std::uint64_t head,
                                           std::uint64_t middle, std::uint64_t tail) {
    std::vector<std::uint64_t> positions;
    auto addRun = [&](std::uint64_t from, std::uint64_t length) {
        for (std::uint64_t i = from; i < from + length && i < count; ++i) {
            positions.push_back(i);
        }
    };
    addRun(0, head);
    addRun(count / 2 > middle / 2 ? count / 2 - middle / 2 : 0, middle);
    addRun(count > tail ? count - tail : 0, tail);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

constexpr std::size_t kClassCount = 5;

struct ClassTally {
    int checked = 0;
    int expected = 0;
};

// A number field followed over consecutive records: a sequence rises by one, an identifier
// stays the same.
struct FieldTrack {
    bool seen = false;
    std::uint32_t previous = 0;
    int rises = 0;
    int breaks = 0;
    std::uint32_t first = 0;
    int values = 0;
    bool constant = true;
};

bool isSequenceField(const Field& field) {
    using enum Decoding;
    return (field.decoding == Decimal || field.decoding == SignedDecimal ||
            field.decoding == Decimal32) &&
           field.size >= 2 && field.size <= 4;
}

bool isIdentifierField(const Field& field) {
    return (field.decoding == Decoding::Hex0x || field.decoding == Decoding::Hex) &&
           field.size >= 2 && field.size <= 4 && field.kinds == kAllKinds &&
           field.mask == 0xFFFFFFFF;
}

class Evidence {
  public:
    explicit Evidence(const DecodeContext& context) : context_(context) {}

    void expect(double weight) { expected_ += weight; }
    void fault(double weight) { unexpected_ += weight; }
    void note(std::string reason) { notes_.push_back(std::move(reason)); }
    void leftOver() { leftOver_ = true; }

    // One record as its layout decodes it; `consecutive` when it follows the last one given.
    void addRecord(const Layout& layout, Bytes record, bool consecutive) {
        std::vector<FieldTrack>& tracks = tracks_[&layout];
        tracks.resize(layout.fields().size());
        const std::span<const Field> fields = layout.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& field = fields[i];
            addField(field, record);
            if (record.empty() || !(field.kinds & kind(record[0] & 0xF0)) ||
                std::size_t{field.offset} + field.size > record.size()) {
                continue;
            }
            if (isSequenceField(field) || isIdentifierField(field)) {
                const std::uint32_t value = (readUnsigned(record.data() + field.offset, field.size,
                                                          field.order, context_.networkOrder) >>
                                             field.shift) &
                                            field.mask;
                track(tracks[i], value, consecutive);
            }
        }
    }

    // A binary record whose every byte is printable text, or one byte repeated, is no record.
    void addBinaryRecord(bool textLike) {
        ++binaryRecords_;
        if (textLike) {
            ++textRecords_;
            fault(kAllTextWeight);
        }
    }

    void addLineEnd(bool inPlace) {
        ++lineEnds_;
        if (inPlace) {
            ++lineEndsInPlace_;
            expect(kLineEndWeight);
        } else {
            fault(kLineEndWeight);
        }
    }

    // One sampled block: whether its records end where BlockLength says and zeros follow.
    void addBlock(bool lengthMatches, bool zeroPadded, bool brokenChain) {
        ++blocks_;
        blocksMatching_ += lengthMatches ? 1 : 0;
        blocksPadded_ += zeroPadded ? 1 : 0;
        brokenChains_ += brokenChain ? 1 : 0;
        lengthMatches ? expect(kBlockEndWeight) : fault(kBlockEndWeight);
        zeroPadded ? expect(kBlockEndWeight) : fault(kBlockEndWeight);
    }

    // Sequences and identifiers are judged once every record is in.
    void finish() {
        for (auto& [layout, tracks] : tracks_) {
            const std::span<const Field> fields = layout->fields();
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                const FieldTrack& t = tracks[i];
                const std::string title = FillTitle(fields[i].title);
                if (isSequenceField(fields[i]) && t.rises >= 2 && t.breaks == 0) {
                    expect(kSequenceWeight);
                    // Read in the wrong order a rising number jumps by 256 or more.
                    if (followsByteOrder(fields[i])) {
                        orderBalance_ += kRisingOrderWeight;
                    }
                    sequences_.push_back(title + " rises by one");
                }
                // A record number shown in hex rises as well, in the right byte order only.
                if (isIdentifierField(fields[i]) && t.rises >= 2 && t.breaks == 0) {
                    expect(kSequenceWeight);
                    sequences_.push_back(title + " rises by one");
                    if (followsByteOrder(fields[i])) {
                        orderBalance_ += kRisingOrderWeight;
                    }
                }
                if (isIdentifierField(fields[i]) && t.values >= 3 && t.constant && t.first != 0) {
                    expect(kConstantWeight);
                    sequences_.push_back(title + " constant");
                }
            }
        }
    }

    bool empty() const { return expected_ + unexpected_ <= 0.0; }
    // Expected less unexpected weight of the fields whose value follows the byte order.
    double orderBalance() const { return orderBalance_; }

    int score() const {
        if (empty()) {
            return 0;
        }
        const double quality = expected_ / (expected_ + unexpected_);
        const double amount = 1.0 - std::exp(-expected_ / kEvidenceScale);
        double fit = leftOver_ ? kLeftOverFactor : 1.0;
        if (binaryRecords_ > 0 && 2 * textRecords_ >= binaryRecords_) {
            fit *= kTextFileFactor;
        }
        return static_cast<int>(std::lround(100.0 * quality * quality * amount * fit));
    }

    std::vector<std::string> reasons(bool orderMatters) const;

  private:
    void addField(const Field& field, Bytes record) {
        const FieldCheck check = checkField(field, record, context_);
        const auto cls = static_cast<std::size_t>(checkClassOf(field));
        const double weight = evidenceWeight(field);
        const bool follows = followsByteOrder(field);
        if (follows && check.verdict != FieldVerdict::Blank) {
            orderBalance_ += check.verdict == FieldVerdict::Expected ? weight : -weight;
        }
        if (check.verdict == FieldVerdict::Expected) {
            expect(weight);
            ++classes_[cls].checked;
            ++classes_[cls].expected;
            if (checkClassOf(field) == CheckClass::Time && check.year != 0) {
                minYear_ = std::min(minYear_, check.year);
                maxYear_ = std::max(maxYear_, check.year);
            }
        } else if (check.verdict == FieldVerdict::Unexpected) {
            fault(weight);
            ++classes_[cls].checked;
            ++faults_[check.reason];
        }
        if (follows) {
            const int hint = orderHint(field, record, context_);
            if (hint > 0) {
                ++orderFor_;
                expect(kOrderHintWeight);
            } else if (hint < 0) {
                ++orderAgainst_;
                fault(kOrderHintWeight);
            }
            orderBalance_ += hint * kOrderHintWeight;
        }
    }

    static void track(FieldTrack& t, std::uint32_t value, bool consecutive) {
        if (t.seen && consecutive) {
            value == t.previous + 1 ? ++t.rises : ++t.breaks;
        }
        t.previous = value;
        t.seen = true;
        if (t.values++ == 0) {
            t.first = value;
        } else if (value != t.first) {
            t.constant = false;
        }
    }

    DecodeContext context_;
    double expected_ = 0.0;
    double unexpected_ = 0.0;
    double orderBalance_ = 0.0;
    bool leftOver_ = false;
    std::vector<std::string> notes_;
    std::array<ClassTally, kClassCount> classes_{};
    std::int64_t minYear_ = INT64_MAX;
    std::int64_t maxYear_ = INT64_MIN;
    int orderFor_ = 0;
    int orderAgainst_ = 0;
    std::map<std::string_view, int> faults_;
    int binaryRecords_ = 0;
    int textRecords_ = 0;
    int lineEnds_ = 0;
    int lineEndsInPlace_ = 0;
    int blocks_ = 0;
    int blocksMatching_ = 0;
    int blocksPadded_ = 0;
    int brokenChains_ = 0;
    std::map<const Layout*, std::vector<FieldTrack>> tracks_;
    std::vector<std::string> sequences_;
};

std::string outOf(int part, int whole) {
    return std::to_string(part) + " of " + std::to_string(whole);
}

std::vector<std::string> Evidence::reasons(bool orderMatters) const {
    std::vector<std::string> out = notes_;
    if (blocks_ > 0) {
        out.push_back("BlockLength matches the records in " + outOf(blocksMatching_, blocks_) +
                      " blocks");
        out.push_back("zero padding after the records in " + outOf(blocksPadded_, blocks_) +
                      " blocks");
        if (brokenChains_ > 0) {
            out.push_back("unknown kind or record crossing the block end in " +
                          outOf(brokenChains_, blocks_) + " blocks");
        }
    }
    if (textRecords_ > 0) {
        out.push_back(outOf(textRecords_, binaryRecords_) +
                      " records all text or one repeated byte");
    }
    if (lineEnds_ > 0) {
        out.push_back("line ends in place in " + outOf(lineEndsInPlace_, lineEnds_) + " records");
    }
    const auto& digits = classes_[static_cast<std::size_t>(CheckClass::Digits)];
    if (digits.checked > 0) {
        out.push_back("BCD digits valid in " + outOf(digits.expected, digits.checked) +
                      " number fields");
    }
    const auto& times = classes_[static_cast<std::size_t>(CheckClass::Time)];
    if (times.checked > 0) {
        std::string text = times.expected == times.checked
                               ? "times"
                               : "times plausible in " + outOf(times.expected, times.checked);
        if (minYear_ <= maxYear_) {
            std::string years = std::to_string(minYear_);
            if (maxYear_ != minYear_) {
                years += "-" + std::to_string(maxYear_);
            }
            text += times.expected == times.checked ? " in " + years : " (" + years + ")";
        }
        out.push_back(text);
    }
    const auto& codes = classes_[static_cast<std::size_t>(CheckClass::Code)];
    if (codes.checked > 0) {
        out.push_back("codes inside their range in " + outOf(codes.expected, codes.checked));
    }
    const auto& text = classes_[static_cast<std::size_t>(CheckClass::Text)];
    if (text.checked > 0) {
        out.push_back("text fields printable in " + outOf(text.expected, text.checked));
    }
    if (orderMatters && orderFor_ + orderAgainst_ > 0) {
        out.push_back("numbers small in this byte order in " +
                      outOf(orderFor_, orderFor_ + orderAgainst_) + " fields");
    }
    out.insert(out.end(), sequences_.begin(), sequences_.end());
    if (!faults_.empty()) {
        auto worst =
            std::max_element(faults_.begin(), faults_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        out.push_back("commonest fault: " + std::string(worst->first) + " (" +
                      std::to_string(worst->second) + ")");
    }
    return out;
}

bool isTextLike(Bytes record) {
    if (record.empty()) {
        return false;
    }
    const bool text = std::all_of(record.begin(), record.end(), [](std::uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\t';
    });
    const bool repeated = std::all_of(record.begin(), record.end(),
                                      [first = record[0]](std::uint8_t b) { return b == first; });
    return text || (repeated && record[0] != 0);
}

std::string sizeFormula(std::uint64_t recordSize, std::uint64_t header) {
    std::string text = std::to_string(recordSize) + " n";
    if (header > 0) {
        text += " + " + std::to_string(header);
    }
    return text + " bytes";
}

// Fixed-size framing: the length against header + n records, the text records' line ends,
// and the fields of the sampled records.
bool addFixedEvidence(const CatalogueEntry& entry, SampleReader& reader, Evidence& evidence) {
    const std::uint64_t size = reader.size();
    const std::uint64_t count = fixedRecordCount(entry, size);
    if (count == 0 || !entry.layout) {
        return false;
    }
    const std::uint64_t framed = entry.headerSize + count * entry.recordSize;
    const bool isText = entry.neededSize < entry.recordSize;
    std::string framing =
        sizeFormula(entry.recordSize, entry.headerSize) + " (n = " + std::to_string(count) + ")";
    if (size > framed) {
        framing += ", " + std::to_string(size - framed) + " bytes left over";
        evidence.fault(kLeftOverWeight);
        evidence.leftOver();
    } else {
        if (size < framed) {
            framing += ", the last line without its line end";
        }
        evidence.expect(std::log2(static_cast<double>(entry.recordSize)) / 2.0);
    }
    evidence.note(std::move(framing));
    std::uint64_t previous = UINT64_MAX;
    for (std::uint64_t number :
         samplePositions(count, kHeadRecords, kMiddleRecords, kTailRecords)) {
        const std::vector<std::uint8_t> record =
            reader.read(entry.headerSize + number * entry.recordSize, entry.recordSize);
        evidence.addRecord(*entry.layout, record, number == previous + 1);
        previous = number;
        if (!isText) {
            evidence.addBinaryRecord(isTextLike(record));
        }
        if (isText && record.size() == entry.recordSize) {
            const bool inPlace = record.back() == '\n' &&
                                 std::all_of(record.begin() + entry.neededSize, record.end(),
                                             [](std::uint8_t b) { return b == '\r' || b == '\n'; });
            evidence.addLineEnd(inPlace);
        }
    }
    return true;
}

// Block framing: the length in whole blocks, and per sampled block whether its chain of
// records ends where BlockLength says with zeros after it, then the records' fields.
bool addBlockEvidence(const CatalogueEntry& entry, SampleReader& reader, Evidence& evidence) {
    constexpr std::size_t kBlock = BlockFormat::kBlockSize;
    const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks);
    const std::uint64_t size = reader.size();
    const std::uint64_t blocks = size / kBlock;
    if (!format || blocks == 0) {
        return false;
    }
    std::string framing = sizeFormula(kBlock, 0) + " (n = " + std::to_string(blocks) + ")";
    if (size % kBlock != 0) {
        framing += ", " + std::to_string(size % kBlock) + " bytes left over";
        evidence.fault(kLeftOverWeight);
        evidence.leftOver();
    } else {
        evidence.expect(std::log2(static_cast<double>(kBlock)) / 2.0);
    }
    evidence.note(std::move(framing));
    std::array<std::uint8_t, GbBlockFormat::kLargestArea> area{};
    std::uint64_t previousBlock = UINT64_MAX;
    for (std::uint64_t number : samplePositions(blocks, kHeadBlocks, kMiddleBlocks, kTailBlocks)) {
        const std::vector<std::uint8_t> block = reader.read(number * kBlock, kBlock);
        if (block.size() < kBlock) {
            break;
        }
        const bool consecutiveBlock = number == previousBlock + 1;
        previousBlock = number;
        const std::uint16_t blockLength = readU16Be(block.data() + 13);
        if (blockLength <= GbBlockFormat::kRecordsFrom) {
            continue;  // holds no records
        }
        std::size_t p = GbBlockFormat::kRecordsFrom;
        bool first = true;
        while (p < kBlock) {
            const GbKind* k = format->kindOf(block[p]);
            if (!k || p + k->length > kBlock) {
                break;
            }
            const Bytes record(block.data() + p, k->length);
            evidence.addBinaryRecord(isTextLike(record));
            if (format->layOut(record, area) && k->area.layout) {
                evidence.addRecord(*k->area.layout, Bytes(area.data(), k->area.size),
                                   !first || consecutiveBlock);
            }
            first = false;
            p += k->length;
        }
        const bool zeroPadded = std::all_of(block.begin() + static_cast<std::ptrdiff_t>(p),
                                            block.end(), [](std::uint8_t b) { return b == 0; });
        evidence.addBlock(p == blockLength, zeroPadded, p < kBlock && block[p] != 0);
    }
    return true;
}

bool layoutFollowsByteOrder(const Layout& layout) {
    const std::span<const Field> fields = layout.fields();
    return std::any_of(fields.begin(), fields.end(), followsByteOrder);
}

bool entryFollowsByteOrder(const CatalogueEntry& entry) {
    if (entry.layout) {
        return layoutFollowsByteOrder(*entry.layout);
    }
    if (const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks)) {
        const std::span<const GbKind> kinds = format->kinds();
        return std::any_of(kinds.begin(), kinds.end(), [](const GbKind& k) {
            return k.area.layout && layoutFollowsByteOrder(*k.area.layout);
        });
    }
    return false;
}

bool sameFraming(const CatalogueEntry& a, const CatalogueEntry& b) {
    return a.framing == b.framing && a.headerSize == b.headerSize && a.recordSize == b.recordSize &&
           a.neededSize == b.neededSize && a.layout == b.layout && a.blocks == b.blocks;
}

// Evidence for one entry under one byte order; nullopt when the file holds no record for it.
std::optional<Evidence> evaluate(const CatalogueEntry& entry, SampleReader& reader,
                                 const DecodeContext& context) {
    Evidence evidence(context);
    const bool framed = entry.framing == Framing::Blocks
                            ? addBlockEvidence(entry, reader, evidence)
                            : addFixedEvidence(entry, reader, evidence);
    if (!framed) {
        return std::nullopt;
    }
    evidence.finish();
    return evidence;
}

TypeCandidate candidateOf(const std::vector<const CatalogueEntry*>& entries,
                          const Evidence& evidence, std::optional<bool> networkOrder,
                          bool orderMatters) {
    TypeCandidate candidate;
    candidate.entries = entries;
    candidate.networkOrder = networkOrder;
    candidate.score = evidence.score();
    candidate.reasons = evidence.reasons(orderMatters);
    return candidate;
}

class FileSource final : public ByteSource {
  public:
    explicit FileSource(const std::string& path) : file_(path), size_(file_.size()) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override {
        return file_.readAt(offset, buffer, length);
    }

  private:
    RecordFile file_;
    std::uint64_t size_;
};

}  // namespace

namespace {

// The best candidate when it is plausible and clearly ahead of other entries, whatever its
// byte order; nullptr otherwise.
const TypeCandidate* clearEntries(const std::vector<TypeCandidate>& candidates) {
    if (candidates.empty() || candidates.front().score < kPlausibleScore) {
        return nullptr;
    }
    // The other byte order of the same entries only needs to score lower, which it does.
    const TypeCandidate& best = candidates.front();
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].entries != best.entries) {
            return best.score - candidates[i].score >= kClearLead ? &best : nullptr;
        }
    }
    return &best;
}

}  // namespace

bool Detection::orderUndecided() const {
    const TypeCandidate* best = clearEntries(candidates);
    return best && best->orderUndecided &&
           std::any_of(candidates.begin() + 1, candidates.end(), [&](const TypeCandidate& c) {
               return c.entries == best->entries && c.networkOrder != best->networkOrder;
           });
}

const TypeCandidate* Detection::clearChoice() const {
    return orderUndecided() ? nullptr : clearEntries(candidates);
}

Detection detectType(const ByteSource& source, std::span<const CatalogueEntry> entries,
                     const DecodeContext& context) {
    // Entries with one layout and one framing are one candidate.
    std::vector<std::vector<const CatalogueEntry*>> groups;
    for (const CatalogueEntry& entry : entries) {
        if (entry.framing == Framing::None) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return sameFraming(*g.front(), entry); });
        if (group == groups.end()) {
            groups.push_back({&entry});
        } else {
            group->push_back(&entry);
        }
    }
    SampleReader reader(source);
    Detection detection;
    for (const auto& group : groups) {
        const CatalogueEntry& entry = *group.front();
        DecodeContext network = context;
        network.networkOrder = true;
        std::optional<Evidence> big = evaluate(entry, reader, network);
        if (!big) {
            continue;
        }
        if (!entryFollowsByteOrder(entry)) {
            detection.candidates.push_back(candidateOf(group, *big, std::nullopt, false));
            continue;
        }
        DecodeContext machine = context;
        machine.networkOrder = false;
        std::optional<Evidence> little = evaluate(entry, reader, machine);
        if (!little) {
            detection.candidates.push_back(candidateOf(group, *big, true, true));
            continue;
        }
        if (std::abs(little->orderBalance() - big->orderBalance()) < kOrderMargin) {
            // Both orders, so that whoever reads the candidates sees the choice to make.
            for (auto [evidence, network] : {std::pair{&*big, true}, std::pair{&*little, false}}) {
                TypeCandidate candidate = candidateOf(group, *evidence, network, false);
                candidate.orderUndecided = true;
                candidate.reasons.push_back("the sample does not tell the byte order");
                detection.candidates.push_back(std::move(candidate));
            }
            continue;
        }
        // The order the evidence favours comes first, also when the fields' checks score both
        // alike (a rising record number may be the only field that tells).
        const bool networkWins = big->orderBalance() > little->orderBalance();
        TypeCandidate winner = candidateOf(group, networkWins ? *big : *little, networkWins, true);
        TypeCandidate loser = candidateOf(group, networkWins ? *little : *big, !networkWins, true);
        loser.score = std::min(loser.score, winner.score - 1);
        detection.candidates.push_back(std::move(winner));
        detection.candidates.push_back(std::move(loser));
    }
    std::erase_if(detection.candidates, [](const TypeCandidate& c) { return c.score <= 0; });
    std::stable_sort(
        detection.candidates.begin(), detection.candidates.end(),
        [](const TypeCandidate& a, const TypeCandidate& b) { return a.score > b.score; });
    return detection;
}

Detection detectFile(const std::string& path, const DecodeContext& context) {
    return detectFile(path, context, Catalogue());
}

Detection detectFile(const std::string& path, const DecodeContext& context,
                     std::span<const CatalogueEntry> entries) {
    FileSource source(path);
    return detectType(source, entries, context);
}

const TypeCandidate* betterType(const Detection& detection, const CatalogueEntry& chosen,
                                bool networkOrder) {
    int chosenScore = 0;
    const TypeCandidate* best = nullptr;
    for (const TypeCandidate& candidate : detection.candidates) {
        if (candidate.networkOrder && *candidate.networkOrder != networkOrder) {
            continue;
        }
        const bool isChosen = std::find(candidate.entries.begin(), candidate.entries.end(),
                                        &chosen) != candidate.entries.end();
        if (isChosen) {
            chosenScore = std::max(chosenScore, candidate.score);
        } else if (!best) {
            best = &candidate;
        }
    }
    if (!best || chosenScore >= kPlausibleScore || best->score < kPlausibleScore ||
        best->score - chosenScore < kClearLead) {
        return nullptr;
    }
    return best;
}

std::string entryList(const TypeCandidate& candidate) {
    std::string text;
    for (const CatalogueEntry* entry : candidate.entries) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(entry->index);
    }
    return text;
}

std::string_view byteOrderName(const TypeCandidate& candidate) {
    if (!candidate.networkOrder) {
        return {};
    }
    return *candidate.networkOrder ? "network" : "machine";
}

}  // namespace tallyscope
