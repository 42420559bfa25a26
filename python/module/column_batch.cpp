#include "module/column_batch.h"

#include <algorithm>
#include <limits>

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
                           std::uint64_t firstRow, std::uint64_t endRow,
                           std::vector<ColumnType> types)
    : index_(index),
      stream_(index, context, firstRow, endRow),
      columns_(std::move(columns)),
      types_(std::move(types)),
      encoding_(encoding),
      nextRow_(firstRow),
      endRow_(endRow) {
    types_.resize(columns_.size(), ColumnType::Text);
}

std::size_t BatchDecoder::decode(ColumnBatch& batch, std::size_t rows) {
    batch.columns.resize(columns_.size());
    for (ColumnBatch::Column& column : batch.columns) {
        column.text.clear();
        column.ends.clear();
        column.ascii = true;
        column.values.clear();
        column.empty.clear();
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
            if (types_[c] == ColumnType::Integer) {
                const std::optional<std::int64_t> value = parseIntegerCell(cell);
                column.values.push_back(value.value_or(0));
                column.empty.push_back(!value);
                continue;
            }
            if (types_[c] == ColumnType::Time) {
                column.values.push_back(
                    parseTimeCell(cell).value_or(std::numeric_limits<std::int64_t>::min()));
                continue;
            }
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
