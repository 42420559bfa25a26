// Records decoded column by column into plain buffers, without the interpreter: the part of a
// read that runs with the GIL released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/typed_columns.h"
#include "reader/record_decoder.h"

namespace tallyscope::python {

// How cell text reaches Python: converted from GBK to UTF-8 as the converter's --encoding utf-8
// does, or the bytes as the records hold them.
enum class CellEncoding { Utf8, Gbk };

// The cells of some rows, one text buffer per column.
struct ColumnBatch {
    // Zero bytes after each column's last cell, so that any cell's first 16 bytes can be loaded.
    static constexpr std::size_t kPadding = 16;
    struct Column {
        std::string text;                 // the cells back to back
        std::vector<std::uint32_t> ends;  // where each row's cell ends in `text`
        bool ascii = true;                // no byte from 0x80 in `text`
        // A typed column holds no text: per row its value, and for integers whether the cell
        // was empty. Times are nanoseconds, the smallest int64 (NaT) where unset.
        std::vector<std::int64_t> values;
        std::vector<std::uint8_t> empty;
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

// Decodes the rows of one range in order, some at a time.
class BatchDecoder {
  public:
    // `types`: per column, how it is kept (all Text when empty).
    BatchDecoder(const RecordIndex& index, const DecodeContext& context,
                 std::vector<std::size_t> columns, CellEncoding encoding, std::uint64_t firstRow,
                 std::uint64_t endRow, std::vector<ColumnType> types = {});
    // Fills `batch` with up to `rows` more rows; 0 after the last. Throws FileReadError.
    std::size_t decode(ColumnBatch& batch, std::size_t rows);
    std::uint64_t rowsLeft() const { return endRow_ - nextRow_; }

  private:
    const RecordIndex& index_;
    RowStream stream_;
    std::vector<std::size_t> columns_;
    std::vector<ColumnType> types_;
    CellEncoding encoding_;
    std::uint64_t nextRow_;
    std::uint64_t endRow_;
    Row row_;
};

}  // namespace tallyscope::python
