// Decode loop and row writer throughput on generated records.
#include <benchmark/benchmark.h>

#include "export/grid_export.h"
#include "reader/catalogue.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

// Times two steps apart: turning fixed-size records into a Row, and formatting a decoded Row as
// text. decodeEntry goes round 1024 generated records so the input varies, clearing and refilling
// one Row. rowWriter decodes a single record before its loop, so the loop holds only the
// formatter's work on that same row.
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
        // Past the file header, the index wraps at 1024: r = 1025 reads record 1 again.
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

void rowWriter(benchmark::State& state, ExportFormat format) {
    const CatalogueEntry& entry = *findCatalogueEntry("0");
    const auto file = samples::sampleFile(entry, 1, 7);
    Row row;
    decodeRecord(*entry.layout, Bytes(file.data() + entry.headerSize, entry.recordSize),
                 DecodeContext{}, entry.columnCount(), row);
    const GridFormatter formatter(ExportOptions{format}, entry.titles);
    CellText out;
    for (auto _ : state) {
        // Without the clear, rows would pile up in one growing text, and later iterations would
        // not do the same work as the first.
        out.clear();
        formatter.row(row, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(rowWriter, csv, ExportFormat::Csv);
BENCHMARK_CAPTURE(rowWriter, xml, ExportFormat::Xml);
BENCHMARK_CAPTURE(rowWriter, html, ExportFormat::Html);

}  // namespace
}  // namespace tallyscope
