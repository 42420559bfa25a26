// GB block files: how fast blocks are scanned into the record index, and block records decoded.
#include <benchmark/benchmark.h>

#include "reader/catalogue.h"
#include "reader/record_decoder.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

constexpr std::size_t kSampleRecords = 8192;

// Each iteration scans the whole sample again. The file is made and refs gets its room before the
// loop, so neither is timed.
void scanBlocks(benchmark::State& state, int index) {
    const CatalogueEntry& entry = *findCatalogueEntry(std::to_string(index));
    const auto file = samples::sampleFile(entry, kSampleRecords, 7);
    const std::size_t blocks = file.size() / BlockFormat::kBlockSize;
    std::vector<BlockRecordRef> refs;
    refs.reserve(kSampleRecords);
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later passes refill the same memory. Without it
        // the references of all passes would pile up and refs.size() below would no longer be one
        // pass's count.
        refs.clear();
        for (std::size_t b = 0; b < blocks; ++b) {
            entry.blocks->scanBlock(
                Bytes(file.data() + b * BlockFormat::kBlockSize, BlockFormat::kBlockSize),
                static_cast<std::uint32_t>(b), refs);
        }
        benchmark::DoNotOptimize(refs.data());
    }
    // refs still holds the last pass here, and each pass scans the same bytes, so its size times
    // the iterations is the total.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * refs.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK_CAPTURE(scanBlocks, entry8_gb, 8);
BENCHMARK_CAPTURE(scanBlocks, entry19_02gb, 19);

void decodeBlockRecords(benchmark::State& state, int index) {
    const CatalogueEntry& entry = *findCatalogueEntry(std::to_string(index));
    const auto file = samples::sampleFile(entry, kSampleRecords, 7);
    // The index is built once, outside the timed loop, so that only decoding is measured.
    std::vector<BlockRecordRef> refs;
    for (std::size_t b = 0; b < file.size() / BlockFormat::kBlockSize; ++b) {
        entry.blocks->scanBlock(
            Bytes(file.data() + b * BlockFormat::kBlockSize, BlockFormat::kBlockSize),
            static_cast<std::uint32_t>(b), refs);
    }
    const DecodeContext context;
    Row row;
    std::size_t r = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The counter wraps round the list, which must hold at least one record, as the remainder
        // by zero is undefined.
        const BlockRecordRef& ref = refs[r++ % refs.size()];
        // A reference's offset counts from the start of its block: block 2, offset 100 is byte 2 *
        // kBlockSize + 100 of the file.
        const auto* record =
            file.data() + std::size_t{ref.block} * BlockFormat::kBlockSize + ref.offset;
        decodeEntryRecord(entry, Bytes(record, ref.length), context, row);
        benchmark::DoNotOptimize(row.cellCount());
        // Lengths are summed record by record, since the loop may stop partway through the list.
        bytes += ref.length;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(decodeBlockRecords, entry8_gb, 8);
BENCHMARK_CAPTURE(decodeBlockRecords, entry19_02gb, 19);

}  // namespace
}  // namespace tallyscope
