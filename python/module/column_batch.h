// Records decoded column by column into plain buffers, without the interpreter: the part of a
// read that runs with the GIL released.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "module/typed_columns.h"
#include "reader/record_decoder.h"

namespace tallyscope::python {

// How cell text reaches Python: converted from GBK to UTF-8 as the converter's --encoding utf-8
// does, or the bytes as the records hold them.
enum class CellEncoding { Utf8, Gbk };

// The cells of some rows, one text buffer per text column (typed columns go to their targets).
struct ColumnBatch {
    // Zero bytes after each column's last cell, so that any cell's first 16 bytes can be loaded.
    static constexpr std::size_t kPadding = 16;
    struct Column {
        std::string text;                 // the cells back to back
        std::vector<std::uint32_t> ends;  // where each row's cell ends in `text`
        bool ascii = true;                // no byte from 0x80 in `text`
    };
    std::vector<Column> columns;
    std::vector<std::uint32_t> files;          // per row: the file, an index into index.files()
    std::vector<std::uint64_t> recordNumbers;  // per row: 1 for its file's first record
    std::size_t rows = 0;

    std::string_view cell(std::size_t column, std::size_t row) const {
        const Column& c = columns[column];
        const std::uint32_t begin = row == 0 ? 0 : c.ends[row - 1];
        return std::string_view(c.text).substr(begin, c.ends[row] - begin);
    }
};

// Where the typed cells of a batch go, per column: arrays the caller owns, filled from their
// first element on by the decoding thread, so the cells are written once, where they stay.
struct TypedTarget {
    void* values = nullptr;  // Integer and Time: an int64 per row; Code: `width` bytes per row
    bool* empty = nullptr;   // Integer: per row, whether the cell was empty
};

// Decodes the rows of one range in order, some at a time.
class BatchDecoder {
  public:
    // `forms`: per column, how it is kept (all Text when empty).
    BatchDecoder(const RecordIndex& index, const DecodeContext& context,
                 std::vector<std::size_t> columns, CellEncoding encoding, std::uint64_t firstRow,
                 std::uint64_t endRow, std::vector<ColumnForm> forms = {});
    // Fills `batch` with up to `rows` more rows; 0 after the last. The cells of typed columns
    // go to `targets` (one per column, with room for `rows`), those of text columns to the
    // batch. Throws FileReadError.
    std::size_t decode(ColumnBatch& batch, std::size_t rows,
                       std::span<const TypedTarget> targets = {});
    // Goes on with rows `firstRow` to `endRow` - 1 instead.
    void restart(std::uint64_t firstRow, std::uint64_t endRow) {
        stream_.restart(firstRow, endRow);
    }

  private:
    const RecordIndex& index_;
    RowStream stream_;
    std::vector<std::size_t> columns_;
    std::vector<ColumnForm> forms_;
    // The columns of each type, so that a row is split up by loops without a test per cell.
    std::vector<std::size_t> integers_, times_, codes_, texts_;
    CellEncoding encoding_;
    // Rows decoded before they are split into columns (see decode()).
    static constexpr std::size_t kRowsAtOnce = 64;
    std::vector<Row> rows_ = std::vector<Row>(kRowsAtOnce);
};

}  // namespace tallyscope::python
