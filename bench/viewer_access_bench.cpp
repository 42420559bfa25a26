// The viewer's access to the records of a block file: rows in order as the grid scrolls down or
// up, and pages of rows after a jump (a drag of the scroll bar, Ctrl+End), through the full index
// (an entry per record, as the viewer opens files) and through checkpoints only. The file (entry
// 8, TALLYSCOPE_BENCH_BLOCK_RECORDS records, default 1,000,000) is written once under $TMPDIR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "reader/catalogue.h"
#include "reader/record_decoder.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

constexpr std::uint64_t kPageRows = 40;

std::uint64_t blockRecords() {
    const char* text = std::getenv("TALLYSCOPE_BENCH_BLOCK_RECORDS");
    return text ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

class BlockFile {
  public:
    BlockFile() : entry_(*findCatalogueEntry("8")) {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/tallyscope-viewer-bench-" +
                std::to_string(::getpid()) + ".bill";
        samples::writeFile(path_, samples::sampleFile(entry_, blockRecords(), 7));
        full_ = std::make_unique<RecordIndex>(entry_, BlockIndexing::EachRecord);
        full_->addFile(path_);
        checkpoints_ = std::make_unique<RecordIndex>(entry_, BlockIndexing::Checkpoints);
        checkpoints_->addFile(path_);
    }
    ~BlockFile() { std::filesystem::remove(path_); }

    const RecordIndex& index(BlockIndexing indexing) const {
        return indexing == BlockIndexing::EachRecord ? *full_ : *checkpoints_;
    }

  private:
    const CatalogueEntry& entry_;
    std::string path_;
    std::unique_ptr<RecordIndex> full_;
    std::unique_ptr<RecordIndex> checkpoints_;
};

const BlockFile& blockFile() {
    static const BlockFile file;
    return file;
}

// What the index keeps per record.
void countIndexBytes(benchmark::State& state, const RecordIndex& index) {
    const IndexedFile& file = index.files().front();
    const double bytes = static_cast<double>(file.blockRecords.capacity() * sizeof(BlockRecordRef) +
                                             file.blockCheckpoints.capacity() * 8);
    state.counters["index_B_per_record"] = bytes / static_cast<double>(index.rowCount());
}

void decodeOrFail(benchmark::State& state, RecordDecoder& decoder, std::uint64_t r, Row& row) {
    if (!decoder.decodeRow(r, row)) {
        state.SkipWithError("a row could not be read");
    }
    benchmark::DoNotOptimize(row.cellCount());
}

// One row after the other, down the file from its start or up from its end.
void scroll(benchmark::State& state, BlockIndexing indexing, bool down) {
    const RecordIndex& index = blockFile().index(indexing);
    RecordDecoder decoder(index, DecodeContext{});
    Row row;
    const std::uint64_t last = index.rowCount() - 1;
    std::uint64_t r = down ? 0 : last;
    for (auto _ : state) {
        decodeOrFail(state, decoder, r, row);
        if (down) {
            r = r == last ? 0 : r + 1;
        } else {
            r = r == 0 ? last : r - 1;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    countIndexBytes(state, index);
}
BENCHMARK_CAPTURE(scroll, down_full_index, BlockIndexing::EachRecord, true);
BENCHMARK_CAPTURE(scroll, down_checkpoints, BlockIndexing::Checkpoints, true);
BENCHMARK_CAPTURE(scroll, up_full_index, BlockIndexing::EachRecord, false);
BENCHMARK_CAPTURE(scroll, up_checkpoints, BlockIndexing::Checkpoints, false);

// A page of rows from a random row on; items are pages.
void jump(benchmark::State& state, BlockIndexing indexing) {
    const RecordIndex& index = blockFile().index(indexing);
    RecordDecoder decoder(index, DecodeContext{});
    Row row;
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        const std::uint64_t first = rng() % (index.rowCount() - kPageRows);
        for (std::uint64_t r = first; r < first + kPageRows; ++r) {
            decodeOrFail(state, decoder, r, row);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    countIndexBytes(state, index);
}
BENCHMARK_CAPTURE(jump, full_index, BlockIndexing::EachRecord);
BENCHMARK_CAPTURE(jump, checkpoints, BlockIndexing::Checkpoints);

}  // namespace
}  // namespace tallyscope
