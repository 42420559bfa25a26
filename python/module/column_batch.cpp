#include "module/column_batch.h"

#include <algorithm>

#include "formatters/gbk.h"

namespace tallyscope::python {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

BatchDecoder::BatchDecoder(const RecordIndex& index, const DecodeContext& context,
                           std::vector<std::size_t> columns, CellEncoding encoding,
                           std::uint64_t firstRow, std::uint64_t endRow)
    : index_(index),
      stream_(index, context, firstRow, endRow),
      columns_(std::move(columns)),
      encoding_(encoding),
      nextRow_(firstRow),
      endRow_(endRow) {}

std::size_t BatchDecoder::decode(ColumnBatch& batch, std::size_t rows) {
    batch.columns.resize(columns_.size());
    for (ColumnBatch::Column& column : batch.columns) {
        column.text.clear();
        column.ends.clear();
        column.ascii = true;
    }
    batch.files.clear();
    batch.recordNumbers.clear();
    batch.rows = 0;
    const auto& files = index_.files();
    while (batch.rows < rows && stream_.next(row_)) {
        const std::size_t file = stream_.lastLocation().file;
        batch.files.push_back(static_cast<std::uint32_t>(file));
        batch.recordNumbers.push_back(stream_.rowsRead() - files[file].firstRow);
        // Most rows are ASCII throughout: their cells are copied as they are.
        const bool plain = encoding_ == CellEncoding::Gbk || isAscii(row_.joined(row_.cellCount()));
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            ColumnBatch::Column& column = batch.columns[c];
            const std::string_view cell = row_.cell(columns_[c]);
            if (plain) {
                column.text.append(cell);
                column.ascii = column.ascii && (encoding_ == CellEncoding::Utf8 || isAscii(cell));
            } else {
                appendGbkAsUtf8(cell, column.text);
                column.ascii = column.ascii && isAscii(cell);
            }
            column.ends.push_back(static_cast<std::uint32_t>(column.text.size()));
        }
        ++batch.rows;
        ++nextRow_;
    }
    for (ColumnBatch::Column& column : batch.columns) {
        column.text.append(ColumnBatch::kPadding, '\0');
    }
    return batch.rows;
}

}  // namespace tallyscope::python
