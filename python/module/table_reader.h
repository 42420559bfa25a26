// A read of record files into column arrays for pandas: the rows of one range, handed out in
// batches, each a 2-D numpy object array (one row per column) and the record numbers.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/column_batch.h"
#include "module/opened_input.h"
#include "module/python_cells.h"
#include "module/typed_columns.h"

namespace tallyscope::python {

class TableReader {
  public:
    // `columns`: the names of the columns wanted, in order; every column when unset. `typed`:
    // decimal and date-time columns come as numbers (see next()). Throws ArgumentError or
    // InputError.
    TableReader(const InputRequest& request, const std::optional<std::vector<std::string>>& columns,
                CellEncoding encoding, std::int64_t firstRecord,
                std::optional<std::int64_t> recordCount, bool typed = false);

    // The names of the columns read, the titles made unique as JSON Lines makes them.
    const std::vector<std::string>& names() const { return names_; }
    const CatalogueEntry& entry() const { return *input_.entry; }
    bool networkOrder() const { return input_.context.networkOrder; }
    std::uint64_t rowsLeft() const { return endRow_ - nextRow_; }

    // The next rows, at most `rows`: a tuple (cells, records). cells is an object array of
    // names().size() + 1 rows by the number of records, its last row the file of each record;
    // records an int64 array of each record's number in its file (1 for the first). Empty
    // arrays after the last row. Decodes with the GIL released.
    // A typed reader's cells hold only its text columns (and the file row), and a third item
    // follows: a list with one entry per column, None for a text column, else (kind, values,
    // mask): kind "int" with int64 values and a bool mask of empty cells, "time" with int64
    // nanoseconds (NaT where empty) and no mask, or "code" with a fixed-width bytes array
    // ("S" and the column's width) and no mask.
    pybind11::tuple next(std::size_t rows);

  private:
    PyObject* fileName(std::size_t file);

    OpenedInput input_;
    std::vector<std::size_t> columns_;
    std::vector<std::string> names_;
    CellEncoding encoding_;
    std::vector<ColumnForm> forms_;  // per column read; all Text unless typed
    std::size_t textColumns_ = 0;
    bool typed_ = false;
    // Batches decode on threads of their own, several at once, each by a decoder of its own.
    std::vector<std::unique_ptr<BatchDecoder>> decoders_;
    std::uint64_t nextRow_ = 0;
    std::uint64_t endRow_ = 0;
    std::vector<std::unique_ptr<CellObjects>> objects_;  // per column
    std::vector<pybind11::object> fileNames_;            // per file, made when first needed
    bool busy_ = false;  // next() runs, and lets other threads run while it decodes
};

// Every record file type: (index, entry text).
pybind11::list catalogueTypes();

}  // namespace tallyscope::python
