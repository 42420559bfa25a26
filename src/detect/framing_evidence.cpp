/*
 * Reads a sample of a file the way one catalogue entry would have it and feeds an Evidence with
 * what it finds. evaluate picks the path by the entry's framing: fixed-size records are judged by
 * the file length, line ends and fields, blocks by walking their chain of records. Both paths
 * first weigh the length, then go through the sampled positions and tell addRecord which records
 * follow one another.
 */
#include "detect/framing_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "reader/record_index.h"
#include "records/gb/gb_blocks.h"

namespace tallyscope {
namespace {

bool isTextLike(Bytes record) {
    if (record.empty()) {
        return false;
    }
    const bool text = std::all_of(record.begin(), record.end(), [](std::uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\t';
    });
    const bool repeated = std::all_of(record.begin(), record.end(),
                                      [first = record[0]](std::uint8_t b) { return b == first; });
    // The zero byte is left out, so a record of nothing but zeros is not text-like.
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
    // A record whose needed bytes end before its full size has room for a line end, which marks
    // the entry as text.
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
        // The longer the record, the less likely the length fits by chance: 64-byte records earn
        // log2(64) / 2 = 3.
        evidence.expect(std::log2(static_cast<double>(entry.recordSize)) / 2.0);
    }
    evidence.note(std::move(framing));
    // UINT64_MAX + 1 wraps to 0, so record 0 counts as consecutive; with no value seen yet, track
    // has nothing to compare it with.
    std::uint64_t previous = UINT64_MAX;
    for (std::uint64_t number :
         samplePositions(count, kHeadRecords, kMiddleRecords, kTailRecords)) {
        const std::vector<std::uint8_t> record =
            reader.read(entry.headerSize + number * entry.recordSize, entry.recordSize);
        evidence.addRecord(*entry.layout, record, number == previous + 1);
        previous = number;
        // Text entries are spared this, since their proper records are printable throughout.
        if (!isText) {
            evidence.addBinaryRecord(isTextLike(record));
        }
        if (isText && record.size() == entry.recordSize) {
            // CR LF and a lone LF pass, LF CR does not.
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
    // Gives null for another block format or none, and the entry is then turned down.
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
        // Set before blocks without records are skipped, so a number that runs on across such a
        // block still counts as consecutive.
        previousBlock = number;
        // BlockLength is read big-endian whatever order the context asks for.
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
            // area is overwritten by the next record, which works because addRecord keeps no view
            // of it.
            if (format->layOut(record, area) && k->area.layout) {
                evidence.addRecord(*k->area.layout, Bytes(area.data(), k->area.size),
                                   !first || consecutiveBlock);
            }
            first = false;
            // A kind's length must be above 0, or the walk would not end.
            p += k->length;
        }
        const bool zeroPadded = std::all_of(block.begin() + static_cast<std::ptrdiff_t>(p),
                                            block.end(), [](std::uint8_t b) { return b == 0; });
        // A chain that stops on a zero byte has reached the padding and is not broken. When the
        // records fill the whole block, p equals kBlock: the padding test passes on an empty range
        // and block[p] is not read.
        evidence.addBlock(p == blockLength, zeroPadded, p < kBlock && block[p] != 0);
    }
    return true;
}

}  // namespace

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
    // Without this the sequences and constants would be missing from the score and the reasons.
    evidence.finish();
    return evidence;
}

}  // namespace tallyscope
