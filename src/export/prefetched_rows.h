// Rows decoded on a thread of their own, a batch ahead of the writer that takes them: for the
// writers that run on one thread (SQLite, XLSX), so that decoding no longer adds to their time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

class PrefetchedRows : public RowSource {
  public:
    // Starts reading `source` at once; everything `source` does (progress included) happens on
    // the reading thread from then on.
    explicit PrefetchedRows(RowSource& source);
    ~PrefetchedRows() override;  // stops the reading thread
    PrefetchedRows(const PrefetchedRows&) = delete;
    PrefetchedRows& operator=(const PrefetchedRows&) = delete;

    // Rethrows what the source threw, once the rows before it are taken.
    bool next(Row& row) override;
    RecordOrigin origin() const override;
    const CatalogueEntry* entry() const override { return entry_; }
    std::optional<std::uint64_t> rowCount() const override { return rowCount_; }

  private:
    static constexpr std::size_t kBatchRows = 2048;
    // The rows of a batch packed into a few buffers, which stay in cache as a Row per row
    // would not.
    struct Batch {
        std::string text;                     // each row's cells with their separators
        std::vector<std::size_t> textEnds;    // per row
        std::vector<std::uint32_t> cellEnds;  // every row's cell ends, from its text's start
        std::vector<std::size_t> cellsEnd;    // per row: its last cell's index in cellEnds + 1
        struct Marks {
            bool freeText = false;
            std::span<const std::uint32_t> freeTextCells;
        };
        std::vector<Marks> marks;
        std::vector<RecordOrigin> origins;  // bytes point into `bytes`, set once full
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> byteEnds;
        std::size_t count = 0;
        bool last = false;  // the source has no rows after these
        std::exception_ptr failure;
    };
    void read();
    void fill(Batch& batch);
    void add(Batch& batch, const Row& row);
    void take(const Batch& batch, std::size_t index, Row& row) const;

    RowSource& source_;
    const CatalogueEntry* entry_;
    std::optional<std::uint64_t> rowCount_;
    Batch batches_[2];
    Row scratch_;      // the reader's row
    int filling_ = 0;  // the batch the reader fills next
    bool ready_[2] = {false, false};
    int taking_ = 0;  // the batch next() takes rows from
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread reader_;
};

}  // namespace tallyscope
