#include "module/table_reader.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include "export/column_names.h"
#include "export/parallel_export.h"
#include "formatters/gbk.h"

namespace py = pybind11;

namespace tallyscope::python {
namespace {

// Rows decoded at a time: batches decode on threads of their own while the objects of an
// earlier one are made, and the buffers of the batches under way stay small.
constexpr std::size_t kBatchRows = 16384;
// Batches under way at once. A read whose columns are mostly typed waits for the decoding (it
// makes few objects), so it decodes on as many of the processors it may use as help; one of
// mostly text waits for the interpreter's objects, and one batch decoding ahead keeps up with
// it (more would only hold more batches in memory).
constexpr unsigned kMostTypedDecodes = 8;
constexpr unsigned kTextDecodes = 2;

unsigned decodesAtOnce(std::size_t textColumns, std::size_t columns) {
    const bool mostlyTyped = 2 * textColumns < columns;
    return std::min(availableCores(), mostlyTyped ? kMostTypedDecodes : kTextDecodes);
}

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
    BackgroundDecode(BatchDecoder& decoder, ColumnBatch& batch, std::size_t rows,
                     std::vector<TypedTarget> targets)
        : thread_([this, &decoder, &batch, rows, targets = std::move(targets)] {
              try {
                  decoder.decode(batch, rows, targets);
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
    forms_ =
        typed ? columnForms(*input_.entry, columns_) : std::vector<ColumnForm>(columns_.size());
    for (std::size_t c : columns_) {
        names_.push_back(allNames[c]);
        objects_.push_back(std::make_unique<CellObjects>(encoding));
    }
    for (const ColumnForm& form : forms_) {
        textColumns_ += form.type == ColumnType::Text;
    }
    const RowRange range = rowRange(*input_.index, firstRecord, recordCount);
    nextRow_ = range.first;
    endRow_ = range.end;
    const unsigned decodes = decodesAtOnce(textColumns_, columns_.size());
    for (unsigned i = 0; i < decodes; ++i) {
        decoders_.push_back(std::make_unique<BatchDecoder>(
            *input_.index, input_.context, columns_, encoding, range.first, range.end, forms_));
    }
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
    std::vector<py::array> values(columns);
    std::vector<py::array_t<bool>> masks(columns);
    const py::module_ numpy = py::module_::import("numpy");
    for (std::size_t c = 0, row = 0; c < columns; ++c) {
        const ColumnForm& form = forms_[c];
        if (form.type == ColumnType::Text) {
            textRow[c] = row++;
        } else if (form.type == ColumnType::Code) {
            // Zeros (fresh pages, not written) that the decoder writes each cell's bytes over.
            values[c] = numpy.attr("zeros")(total, "S" + std::to_string(form.width));
        } else {
            values[c] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(total));
            if (form.type == ColumnType::Integer) {
                masks[c] = py::array_t<bool>(static_cast<py::ssize_t>(total));
            }
        }
    }
    // Where the typed cells of the rows from `first` on go.
    const auto targetsFrom = [&](std::size_t first) {
        std::vector<TypedTarget> targets(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            const ColumnForm& form = forms_[c];
            if (form.type == ColumnType::Code) {
                targets[c].values =
                    static_cast<char*>(values[c].mutable_data()) + first * form.width;
            } else if (form.type != ColumnType::Text) {
                targets[c].values = static_cast<std::int64_t*>(values[c].mutable_data()) + first;
                if (form.type == ColumnType::Integer) {
                    targets[c].empty = masks[c].mutable_data() + first;
                }
            }
        }
        return targets;
    };

    for (auto& objects : objects_) {
        objects->forget();  // what they remember belongs to the arrays of earlier calls
    }
    // Batch j decodes in slot j % decoders_.size() and is filled in order; a slot starts its
    // next batch once its last one is filled.
    const std::size_t slots = decoders_.size();
    const std::size_t batches = (total + kBatchRows - 1) / kBatchRows;
    std::vector<ColumnBatch> pending(slots);
    std::vector<std::optional<BackgroundDecode>> decoding(slots);
    const std::uint64_t firstRow = nextRow_;
    const auto start = [&](std::size_t batch) {
        const std::size_t first = batch * kBatchRows;
        const std::size_t count = std::min(kBatchRows, total - first);
        BatchDecoder& decoder = *decoders_[batch % slots];
        decoder.restart(firstRow + first, firstRow + first + count);
        decoding[batch % slots].emplace(decoder, pending[batch % slots], count, targetsFrom(first));
    };
    for (std::size_t batch = 0; batch < std::min(slots, batches); ++batch) {
        start(batch);
    }
    std::size_t done = 0;
    for (std::size_t batch = 0; batch < batches; ++batch) {
        decoding[batch % slots]->finish();
        decoding[batch % slots].reset();
        const ColumnBatch& ready = pending[batch % slots];
        if (ready.rows != std::min(kBatchRows, total - done)) {
            break;  // the file holds fewer records than it did
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (forms_[c].type == ColumnType::Text) {
                fillColumn(ready, c, *objects_[c], out + textRow[c] * total + done);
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
            throw py::error_already_set();  // Ctrl-C: KeyboardInterrupt, once the decodes end
        }
        if (batch + slots < batches) {
            start(batch + slots);
        }
    }
    nextRow_ += done;
    if (done < total) {
        throw InputError("Cannot read file: it holds fewer records than when it was opened");
    }
    if (!typed_) {
        return py::make_tuple(std::move(cells), std::move(records));
    }
    py::list typedColumns;
    for (std::size_t c = 0; c < columns; ++c) {
        switch (forms_[c].type) {
            case ColumnType::Text:
                typedColumns.append(py::none());
                break;
            case ColumnType::Integer:
                typedColumns.append(
                    py::make_tuple("int", std::move(values[c]), std::move(masks[c])));
                break;
            case ColumnType::Time:
                typedColumns.append(py::make_tuple("time", std::move(values[c]), py::none()));
                break;
            case ColumnType::Code:
                typedColumns.append(py::make_tuple("code", std::move(values[c]), py::none()));
                break;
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
