#include "module/table_reader.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

#include "export/column_names.h"
#include "formatters/gbk.h"

namespace py = pybind11;

namespace tallyscope::python {
namespace {

// Rows decoded at a time: one batch decodes on a thread of its own while the objects of the
// previous one are made, and the buffers of two batches stay small.
constexpr std::size_t kBatchRows = 16384;

std::vector<std::size_t> chosenColumns(const std::vector<std::string>& allNames,
                                       const std::optional<std::vector<std::string>>& wanted) {
    std::vector<std::size_t> columns;
    if (!wanted) {
        for (std::size_t c = 0; c < allNames.size(); ++c) {
            columns.push_back(c);
        }
        return columns;
    }
    for (const std::string& name : *wanted) {
        const auto found = std::find(allNames.begin(), allNames.end(), name);
        if (found == allNames.end()) {
            std::string message = "no column is titled '" + name + "'; the titles are:";
            for (const std::string& title : allNames) {
                message += " " + title + ",";
            }
            message.pop_back();
            throw ArgumentError(message);
        }
        columns.push_back(static_cast<std::size_t>(found - allNames.begin()));
    }
    return columns;
}

// Runs one decode on a thread of its own; joined, without the GIL, before it goes.
class BackgroundDecode {
  public:
    BackgroundDecode(BatchDecoder& decoder, ColumnBatch& batch, std::size_t rows)
        : thread_([this, &decoder, &batch, rows] {
              try {
                  decoder.decode(batch, rows);
              } catch (...) {
                  failure_ = std::current_exception();
              }
          }) {}
    ~BackgroundDecode() {
        if (thread_.joinable()) {
            py::gil_scoped_release unlocked;
            thread_.join();
        }
    }
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;
    // Waits for the decode; rethrows its failure.
    void finish() {
        {
            py::gil_scoped_release unlocked;
            thread_.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    std::exception_ptr failure_;
    std::thread thread_;
};

// Copies one typed column of a batch into its arrays.
void copyTyped(const ColumnBatch::Column& column, std::int64_t* values, bool* empty) {
    std::copy(column.values.begin(), column.values.end(), values);
    if (empty) {
        std::transform(column.empty.begin(), column.empty.end(), empty,
                       [](std::uint8_t e) { return e != 0; });
    }
}

}  // namespace

TableReader::TableReader(const InputRequest& request,
                         const std::optional<std::vector<std::string>>& columns,
                         CellEncoding encoding, std::int64_t firstRecord,
                         std::optional<std::int64_t> recordCount, bool typed)
    : encoding_(encoding), typed_(typed) {
    {
        py::gil_scoped_release unlocked;
        input_ = openInput(request);
    }
    const std::vector<std::string> allNames =
        uniqueColumnNames(input_.entry->titles, {"_file", "_record"});
    columns_ = chosenColumns(allNames, columns);
    types_ = typed ? columnTypes(*input_.entry, columns_)
                   : std::vector<ColumnType>(columns_.size(), ColumnType::Text);
    for (std::size_t c : columns_) {
        names_.push_back(allNames[c]);
        objects_.push_back(std::make_unique<CellObjects>(encoding));
    }
    for (ColumnType type : types_) {
        textColumns_ += type == ColumnType::Text;
    }
    const RowRange range = rowRange(*input_.index, firstRecord, recordCount);
    decoder_ = std::make_unique<BatchDecoder>(*input_.index, input_.context, columns_, encoding,
                                              range.first, range.end, types_);
    fileNames_.resize(input_.index->files().size());
}

PyObject* TableReader::fileName(std::size_t file) {
    py::object& name = fileNames_[file];
    if (!name) {
        const std::string& path = input_.index->files()[file].path;
        name = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
        if (!name) {
            throw py::error_already_set();
        }
    }
    return name.ptr();
}

py::tuple TableReader::next(std::size_t rows) {
    if (busy_) {
        throw std::runtime_error("the reader is already reading on another thread");
    }
    busy_ = true;
    const struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{busy_};
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(rows, rowsLeft()));
    const std::size_t columns = columns_.size();
    py::array cells(py::dtype("O"), {textColumns_ + 1, total});
    py::array_t<std::int64_t> records(static_cast<py::ssize_t>(total));
    auto** out = static_cast<PyObject**>(cells.mutable_data());
    std::int64_t* numbers = records.mutable_data();
    // Per column: its row of the object array, or its typed arrays.
    std::vector<std::size_t> textRow(columns);
    std::vector<py::array_t<std::int64_t>> values(columns);
    std::vector<py::array_t<bool>> masks(columns);
    for (std::size_t c = 0, row = 0; c < columns; ++c) {
        if (types_[c] == ColumnType::Text) {
            textRow[c] = row++;
            continue;
        }
        values[c] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(total));
        if (types_[c] == ColumnType::Integer) {
            masks[c] = py::array_t<bool>(static_cast<py::ssize_t>(total));
        }
    }

    for (auto& objects : objects_) {
        objects->forget();  // what they remember belongs to the arrays of earlier calls
    }
    ColumnBatch ready;
    ColumnBatch next;
    {
        py::gil_scoped_release unlocked;
        decoder_->decode(ready, std::min(kBatchRows, total));
    }
    std::size_t done = 0;
    while (ready.rows > 0) {
        const std::size_t want = std::min(kBatchRows, total - done - ready.rows);
        std::optional<BackgroundDecode> decoding;
        if (want > 0) {
            decoding.emplace(*decoder_, next, want);
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (types_[c] == ColumnType::Text) {
                fillColumn(ready, c, *objects_[c], out + textRow[c] * total + done);
            } else {
                copyTyped(
                    ready.columns[c], values[c].mutable_data() + done,
                    types_[c] == ColumnType::Integer ? masks[c].mutable_data() + done : nullptr);
            }
        }
        PyObject** files = out + textColumns_ * total + done;
        for (std::size_t row = 0; row < ready.rows; ++row) {
            PyObject* name = fileName(ready.files[row]);
            Py_INCREF(name);
            files[row] = name;
            numbers[done + row] = static_cast<std::int64_t>(ready.recordNumbers[row]);
        }
        done += ready.rows;
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();  // Ctrl-C: KeyboardInterrupt, once the decode ends
        }
        if (!decoding) {
            break;
        }
        decoding->finish();
        std::swap(ready, next);
    }
    if (done < total) {
        throw InputError("Cannot read file: it holds fewer records than when it was opened");
    }
    if (!typed_) {
        return py::make_tuple(std::move(cells), std::move(records));
    }
    py::list typedColumns;
    for (std::size_t c = 0; c < columns; ++c) {
        if (types_[c] == ColumnType::Text) {
            typedColumns.append(py::none());
        } else if (types_[c] == ColumnType::Integer) {
            typedColumns.append(py::make_tuple("int", std::move(values[c]), std::move(masks[c])));
        } else {
            typedColumns.append(py::make_tuple("time", std::move(values[c]), py::none()));
        }
    }
    return py::make_tuple(std::move(cells), std::move(records), std::move(typedColumns));
}

py::list catalogueTypes() {
    py::list types;
    for (const CatalogueEntry& entry : Catalogue()) {
        std::string text;
        appendGbkAsUtf8(entry.text, text);
        types.append(py::make_tuple(entry.index, py::str(text)));
    }
    return types;
}

}  // namespace tallyscope::python
