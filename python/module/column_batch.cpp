/*
 * Takes rows from a stream and splits them by column. The constructor sorts the columns by type,
 * and decode() then runs one loop per type over small groups of rows, writing typed cells to the
 * caller's arrays and appending text cells to the batch. Each call empties the batch and goes on
 * where the stream stopped, but writes the targets from their first element again, so the caller
 * must have used the earlier values or pass other targets.
 */
#include "module/column_batch.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "formatters/ascii.h"
#include "formatters/gbk.h"

namespace tallyscope::python {
BatchDecoder::BatchDecoder(const RecordIndex& index, const DecodeContext& context,
                           std::vector<std::size_t> columns, CellEncoding encoding,
                           std::uint64_t firstRow, std::uint64_t endRow,
                           std::vector<ColumnForm> forms)
    : index_(index),
      stream_(index, context, firstRow, endRow),
      columns_(std::move(columns)),
      forms_(std::move(forms)),
      encoding_(encoding) {
    // Fills up a missing or short list with default forms, so that forms_[c] exists for each
    // column.
    forms_.resize(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        switch (forms_[c].type) {
            case ColumnType::Integer:
                // The lists hold positions in columns_, not grid columns. With columns 7 and 2,
                // where 2 is an integer, integers_ holds 1: the cell is read from grid column 2
                // and written to targets[1].
                integers_.push_back(c);
                break;
            case ColumnType::Time:
                times_.push_back(c);
                break;
            case ColumnType::Code:
                codes_.push_back(c);
                break;
            case ColumnType::Text:
                texts_.push_back(c);
                break;
        }
    }
}

std::size_t BatchDecoder::decode(ColumnBatch& batch, std::size_t rows,
                                 std::span<const TypedTarget> targets) {
    batch.columns.resize(columns_.size());
    for (ColumnBatch::Column& column : batch.columns) {
        // Clearing also removes the padding appended by the previous call, which would otherwise
        // sit in front of the first cell.
        column.text.clear();
        column.ends.clear();
        column.ascii = true;
    }
    batch.files.clear();
    batch.recordNumbers.clear();
    batch.rows = 0;
    const auto& files = index_.files();
    while (batch.rows < rows) {
        // A few rows are decoded first, then split up a column at a time: each column's
        // target is written in one run, rather than a hundred targets a row at a time, which
        // kept the cache busy with writes to a hundred places.
        std::size_t count = 0;
        // Both limits are tested before next(), because a row taken from the stream and not stored
        // would be lost to the following call. Asking for 100 rows gives groups of 64 and 36.
        while (count < rows_.size() && batch.rows + count < rows && stream_.next(rows_[count])) {
            const std::size_t file = stream_.lastLocation().file;
            batch.files.push_back(static_cast<std::uint32_t>(file));
            // rowsRead() already counts the row just read. In a file whose first row is 100 the
            // count is then 101, which makes this record number 1.
            batch.recordNumbers.push_back(stream_.rowsRead() - files[file].firstRow);
            ++count;
        }
        // The stream has ended. Without this exit the outer loop would never finish when fewer
        // rows are left than asked for.
        if (count == 0) {
            break;
        }
        const std::size_t first = batch.rows;
        std::array<const char*, kRowsAtOnce> rowTexts;  // where each row's text starts
        for (std::size_t r = 0; r < count; ++r) {
            // These pointers lead into the decoded rows, so they hold only until the next group is
            // decoded into rows_.
            rowTexts[r] = rows_[r].cell(0).data();
        }
        for (const std::size_t c : integers_) {
            auto* values = static_cast<std::int64_t*>(targets[c].values) + first;
            bool* empty = targets[c].empty + first;
            for (std::size_t r = 0; r < count; ++r) {
                std::int64_t value = 0;
                const bool read =
                    parseIntegerCellIn(rowTexts[r], rows_[r].cell(columns_[c]), value);
                // An empty cell is stored as 0, so only the mask tells it from a real zero.
                values[r] = read ? value : 0;
                empty[r] = !read;
            }
        }
        for (const std::size_t c : times_) {
            auto* values = static_cast<std::int64_t*>(targets[c].values) + first;
            for (std::size_t r = 0; r < count; ++r) {
                // The smallest int64 stands for a cell without a time; NumPy reads it as NaT.
                values[r] = parseTimeCell(rows_[r].cell(columns_[c]))
                                .value_or(std::numeric_limits<std::int64_t>::min());
            }
        }
        for (const std::size_t c : codes_) {
            // The target is zeros: a cell shorter than the column leaves them as its padding.
            const std::size_t width = forms_[c].width;
            // The offset is in bytes: for codes 4 wide, the group starting at row 64 begins at
            // byte 256.
            char* out = static_cast<char*>(targets[c].values) + first * width;
            for (std::size_t r = 0; r < count; ++r, out += width) {
                const std::string_view cell = rows_[r].cell(columns_[c]);
                if (cell.size() > width) {
                    // The widths follow the writers; a longer cell would be cut, not read.
                    throw std::logic_error("a code of " + std::to_string(cell.size()) +
                                           " bytes in a column " + std::to_string(width) + " wide");
                }
                std::memcpy(out, cell.data(), cell.size());
            }
        }
        for (const std::size_t c : texts_) {
            ColumnBatch::Column& column = batch.columns[c];
            for (std::size_t r = 0; r < count; ++r) {
                const std::string_view cell = rows_[r].cell(columns_[c]);
                // Most cells are ASCII: they are copied as they are.
                if (encoding_ == CellEncoding::Gbk || isAscii(cell)) {
                    column.text.append(cell);
                    // In UTF-8 mode this branch is reached only by ASCII cells, so the flag stays
                    // as it was. In GBK mode the cell is tested here, until one cell has cleared
                    // the flag.
                    column.ascii =
                        column.ascii && (encoding_ == CellEncoding::Utf8 || isAscii(cell));
                } else {
                    appendGbkAsUtf8(cell, column.text);
                    column.ascii = false;
                }
                // The cells "ab", "" and "c" give the ends 2, 2 and 3, so an empty cell is one
                // whose end equals the previous end. The ends have 32 bits, so a column's text in
                // one batch must stay below 4 GiB.
                column.ends.push_back(static_cast<std::uint32_t>(column.text.size()));
            }
        }
        batch.rows += count;
    }
    for (ColumnBatch::Column& column : batch.columns) {
        // Added once, after the last group: between groups the zeros would become part of the next
        // cell. No end counts them, so cell() never returns them.
        column.text.append(ColumnBatch::kPadding, '\0');
    }
    return batch.rows;
}

}  // namespace tallyscope::python
