// A row source whose cells are masked on the way to a writer (--mask).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/grid_export.h"
#include "privacy/row_masker.h"

namespace tallyscope {

class MaskedRows : public RowSource {
  public:
    // `masking` and `rows` must outlive it. Each thread of an export needs one of its own.
    // Without `origins`, origin() may not be asked (the rows read ahead keep none).
    MaskedRows(RowSource& rows, const Masking& masking, bool origins = true);
    bool next(Row& row) override;
    // The origin of the row last given. Its bytes are the masked row's text, not the record's:
    // a hash of the record (SQLite's record_hash) would let the masked numbers be found by
    // trying every number.
    RecordOrigin origin() const override;
    const CatalogueEntry* entry() const override { return rows_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.rowCount(); }

  private:
    // ff1 and hmac run faster on the cells of several rows at once, so for them rows are read
    // ahead this far; every row read ahead is given before next() returns false.
    static constexpr std::size_t kLookahead = 16;
    struct Pending {
        Row row;
        std::string file;  // the origin's path (the source's may change as files change)
        std::uint64_t number = 0;
        std::uint64_t offset = 0;
    };
    void readAhead();

    RowSource& rows_;
    RowMasker masker_;
    const std::size_t lookahead_;
    const bool origins_;
    std::array<Pending, kLookahead> pending_;
    std::size_t filled_ = 0;  // rows in pending_
    std::size_t given_ = 0;   // of them, given out
    const Pending* lastPending_ = nullptr;
    const Row* lastRow_ = nullptr;
};

}  // namespace tallyscope
