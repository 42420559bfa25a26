// The detail of a reconciliation: one row per pair of calls or per call on its own, with its
// category, both sides' values and their differences; as CSV, JSON Lines, an XLSX workbook
// (the summary, then a sheet per category) or an SQLite database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "privacy/row_masker.h"
#include "reconcile/reconcile.h"

namespace tallyscope {

extern const std::vector<std::string> kReconcileDetailTitles;

struct ReconcileDetail {
    const CallSide& left;
    const CallSide& right;
    const Reconciliation& result;
    bool onlyMismatches = false;  // leave out the matched pairs
    // Masks the rows' cells when set: a plan over reconcileDetailMaskColumns().
    const Masking* masking = nullptr;
};

// The detail's columns as --mask names them: the four numbers by title (left_calling, ...)
// and by role (@calling is both sides' calling numbers), and every other column by title.
std::vector<MaskColumn> reconcileDetailMaskColumns();

// One row of the detail: the call it is listed by (a pair by its left call).
struct DetailRowRef {
    std::uint32_t index;    // of the call on its side
    std::uint8_t category;  // an Outcome
    std::uint8_t side;      // 0 left, 1 right
};

// The rows in category order; within one, by the left call, then the right.
class ReconcileDetailRows : public RowSource {
  public:
    explicit ReconcileDetailRows(const ReconcileDetail& detail);
    bool next(Row& row) override;
    std::optional<std::uint64_t> rowCount() const override { return count_; }
    // The category of the row the last next() gave.
    Outcome outcome() const { return static_cast<Outcome>(category_); }

  private:
    friend std::vector<DetailRowRef> listReconcileDetailRows(const ReconcileDetail& detail);
    bool advance();  // moves to the next row to write; false after the last
    void fill(Row& row);

    const ReconcileDetail& detail_;
    std::uint64_t count_ = 0;
    std::size_t category_ = 0;
    int side_ = 0;  // 0 left, 1 right
    std::size_t index_ = 0;
    bool started_ = false;
    CellText scratch_;
    std::optional<RowMasker> masker_;
};

// Every row, for a view that shows any row at any time (8 bytes a row), and one row's cells.
std::vector<DetailRowRef> listReconcileDetailRows(const ReconcileDetail& detail);
void fillReconcileDetailRow(const ReconcileDetail& detail, const DetailRowRef& ref, Row& row,
                            CellText& scratch);

// Writes the detail to `path` in `format` (csv, jsonl, xlsx or sqlite; others are refused
// with std::invalid_argument), atomically. Throws WriteError.
void writeReconcileDetail(const ReconcileDetail& detail, ExportFormat format,
                          const std::string& path, Progress* progress = nullptr);

}  // namespace tallyscope
