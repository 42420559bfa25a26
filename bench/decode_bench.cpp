// Decode loop and CSV writer throughput on generated records.
#include <benchmark/benchmark.h>

#include "export/grid_export.h"
#include "reader/catalogue.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

// Counts bytes without keeping them, so the writer is measured, not memory.
class NullOutput : public Output {
  protected:
    void writeOut(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

void decodeEntry(benchmark::State& state, int index) {
    const CatalogueEntry* entry = findCatalogueEntry(std::to_string(index));
    if (!entry || entry->framing != Framing::Fixed) {
        state.SkipWithError("entry not built");
        return;
    }
    constexpr std::size_t kRecords = 1024;
    const auto file = samples::sampleFile(*entry, kRecords, 7);
    const DecodeContext context;
    Row row;
    std::size_t r = 0;
    for (auto _ : state) {
        const auto* record = file.data() + entry->headerSize + (r % kRecords) * entry->recordSize;
        row.clear();
        decodeRecord(*entry->layout, Bytes(record, entry->recordSize), context,
                     entry->columnCount(), row);
        benchmark::DoNotOptimize(row.cellCount());
        ++r;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry->recordSize));
}
BENCHMARK_CAPTURE(decodeEntry, entry0_559, 0);
BENCHMARK_CAPTURE(decodeEntry, entry21_898, 21);

void csvWriter(benchmark::State& state) {
    const CatalogueEntry& entry = *findCatalogueEntry("0");
    const auto file = samples::sampleFile(entry, 1, 7);
    Row row;
    decodeRecord(*entry.layout, Bytes(file.data() + entry.headerSize, entry.recordSize),
                 DecodeContext{}, entry.columnCount(), row);
    NullOutput out;
    for (auto _ : state) {
        writeCsvLine(row, entry.columnCount(), out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(csvWriter);

}  // namespace
}  // namespace tallyscope
