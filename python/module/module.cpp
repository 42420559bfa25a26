// tallyscope._core: the core library for Python. The package's __init__.py turns what these
// functions return into pandas objects.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "detect/detect.h"
#include "export/output.h"
#include "formatters/gbk.h"
#include "module/calls_binding.h"
#include "module/conversion.h"
#include "module/ingest_binding.h"
#include "module/table_reader.h"
#include "module/traffic_report_binding.h"
#include "reader/file_error.h"
#include "reader/progress.h"

namespace py = pybind11;

namespace tallyscope::python {
namespace {

// py::str decodes the bytes as UTF-8, so GBK text has to be converted first. Needs the GIL.
py::str utf8FromGbk(std::string_view gbk) {
    std::string text;
    appendGbkAsUtf8(gbk, text);
    return py::str(text);
}

// Filled by position, so the order must stay that of InputRequest's fields: byteOrder and today
// have the same type, and swapping them would still compile.
InputRequest inputRequest(std::vector<std::string> paths, std::string type,
                          std::optional<std::string> byteOrder, std::optional<std::string> today) {
    return {std::move(paths), std::move(type), std::move(byteOrder), std::move(today)};
}

// Names match exactly, case included: 'utf8' passes, 'UTF-8' throws ArgumentError.
CellEncoding cellEncoding(const std::string& name) {
    if (name == "utf-8" || name == "utf8") {
        return CellEncoding::Utf8;
    }
    if (name == "gbk") {
        return CellEncoding::Gbk;
    }
    throw ArgumentError("encoding takes 'utf-8' or 'gbk', not '" + name + "'");
}

// One candidate as the detect command's --json writes it, with the first entry's index and text.
py::dict candidateObject(const TypeCandidate& candidate) {
    py::dict result;
    py::list entries;
    for (const CatalogueEntry* entry : candidate.entries) {
        entries.append(entry->index);
    }
    // front() needs at least one entry in the candidate; the same first entry supplies both the
    // index and the text.
    result["type"] = candidate.entries.front()->index;
    result["text"] = utf8FromGbk(candidate.entries.front()->text);
    result["entries"] = entries;
    // Three outcomes: network, host, or None when the candidate carries no byte order. The
    // optional must be tested before it is read, since false means host and not unset.
    if (candidate.networkOrder) {
        result["byte_order"] = *candidate.networkOrder ? "network" : "host";
    } else {
        result["byte_order"] = py::none();
    }
    result["byte_order_undecided"] = candidate.orderUndecided;
    result["score"] = candidate.score;
    // The threshold itself counts as plausible.
    result["plausible"] = candidate.score >= kPlausibleScore;
    py::list reasons;
    for (const std::string& reason : candidate.reasons) {
        reasons.append(utf8FromGbk(reason));
    }
    result["reasons"] = reasons;
    return result;
}

// The date is checked before the file is touched, and the candidates keep the order detectFile
// gave them.
py::list detectPath(const std::string& path, std::optional<std::string> today) {
    DecodeContext context;
    if (today && !parseCivilDate(*today, context.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *today + "'");
    }
    Detection detection;
    {
        // Detection runs on C++ values alone, so the GIL can go; it is back at the end of the
        // block, before the list and dicts are built.
        py::gil_scoped_release unlocked;
        detection = detectFile(path, context);
    }
    py::list candidates;
    for (const TypeCandidate& candidate : detection.candidates) {
        candidates.append(candidateObject(candidate));
    }
    return candidates;
}

// Cancels long work without the GIL when Ctrl-C was pressed: looks, with the GIL, every few
// thousand records. The KeyboardInterrupt stays set for the caller to raise.
class InterruptCheck : public Progress {
  public:
    // Calls 1 to 4095 only return the stored flag; call 4096 takes the GIL and looks. The counters
    // are not atomic, so calls must come from one thread at a time. Python keeps its error
    // indicator per thread, so that thread must also be the one that later raises the exception.
    bool cancelled() const override {
        if (++calls_ % kRecordsBetweenLooks != 0) {
            return interrupted_;
        }
        py::gil_scoped_acquire locked;
        // Once set, the flag short-circuits the check, so no signal handler runs while a Python
        // exception is already pending.
        interrupted_ = interrupted_ || PyErr_CheckSignals() != 0;
        return interrupted_;
    }

  private:
    // Larger values make Ctrl-C slower to take effect; smaller ones take the GIL more often.
    static constexpr std::uint64_t kRecordsBetweenLooks = 4096;
    mutable std::uint64_t calls_ = 0;
    mutable bool interrupted_ = false;
};

// Rethrows the exception to sort it by type. One that matches no handler leaves this function,
// which is how pybind11 learns to try the next translator; a catch-all here would swallow the
// others' exceptions. Cancelled has no handler because convert catches it itself.
void translateErrors(std::exception_ptr failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const ArgumentError& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const InputError& error) {
        PyErr_SetString(PyExc_OSError, error.what());
    } catch (const FileOpenError& error) {
        PyErr_SetString(PyExc_OSError, error.what());
    } catch (const FileReadError& error) {
        PyErr_SetString(PyExc_OSError, error.what());
    } catch (const WriteError& error) {
        PyErr_SetString(PyExc_OSError, error.what());
    }
}

}  // namespace
}  // namespace tallyscope::python

PYBIND11_MODULE(_core, module) {
    using namespace tallyscope::python;
    module.doc() = "The Tallyscope core: record file types, decoding and the converter's writers.";
    // pybind11 tries the translators registered last first, so those added by the calls at the end
    // of this module get an exception before this one does.
    py::register_exception_translator(translateErrors);

    module.def("types", &catalogueTypes, "Every record file type as (index, entry text).");

    // No blanket GIL release belongs on these methods: the TableReader constructor and next()
    // build Python objects and release the GIL themselves around opening files and waiting for
    // decodes.
    py::class_<TableReader>(module, "TableReader")
        .def(py::init([](std::vector<std::string> paths, std::string type,
                         std::optional<std::string> byteOrder, std::optional<std::string> today,
                         std::optional<std::vector<std::string>> columns,
                         const std::string& encoding, std::int64_t firstRecord,
                         std::optional<std::int64_t> recordCount, bool typed) {
                 // Column titles and the record range are checked inside the constructor, after
                 // the input is opened, so a wrong path is reported before a wrong title.
                 return std::make_unique<TableReader>(
                     inputRequest(std::move(paths), std::move(type), std::move(byteOrder),
                                  std::move(today)),
                     columns, cellEncoding(encoding), firstRecord, recordCount, typed);
             }),
             py::arg("paths"), py::arg("type"), py::arg("byte_order"), py::arg("today"),
             py::arg("columns"), py::arg("encoding"), py::arg("first_record"),
             py::arg("record_count"), py::arg("typed") = false)
        .def_property_readonly("names", &TableReader::names)
        .def_property_readonly("type",
                               [](const TableReader& reader) { return reader.entry().index; })
        .def_property_readonly(
            "byte_order",
            [](const TableReader& reader) { return reader.networkOrder() ? "network" : "host"; })
        .def_property_readonly("rows_left", &TableReader::rowsLeft)
        .def("next", &TableReader::next, py::arg("rows"));

    module.def(
        "count_records",
        [](std::vector<std::string> paths, std::string type, std::optional<std::string> byteOrder) {
            // The date stays unset, as count_records takes none.
            const InputRequest request =
                inputRequest(std::move(paths), std::move(type), std::move(byteOrder), {});
            // Held until the lambda returns; pybind11 turns the C++ count into a Python int only
            // after the GIL is back.
            py::gil_scoped_release unlocked;
            return countRecords(request);
        },
        py::arg("paths"), py::arg("type"), py::arg("byte_order"));

    module.def(
        "convert",
        [](std::vector<std::string> paths, std::string type, std::string outPath,
           std::string format, std::int64_t firstRecord, std::optional<std::int64_t> recordCount,
           std::optional<std::string> byteOrder, std::optional<std::string> today, bool header,
           std::optional<std::string> encoding) {
            ConversionRequest request;
            request.input = inputRequest(std::move(paths), std::move(type), std::move(byteOrder),
                                         std::move(today));
            request.outPath = std::move(outPath);
            request.format = std::move(format);
            request.encoding = std::move(encoding);
            request.header = header;
            request.firstRecord = firstRecord;
            request.recordCount = recordCount;
            // Must outlive the conversion, which gets a bare pointer to it.
            InterruptCheck interrupt;
            Conversion done;
            // The release sits inside the try so that unwinding takes the GIL back before the
            // handler runs, which needs it to fetch the Python error.
            try {
                py::gil_scoped_release unlocked;
                done = convertRecords(request, &interrupt);
            } catch (const tallyscope::Cancelled&) {
                // Picks up the exception that PyErr_CheckSignals left set in InterruptCheck,
                // normally KeyboardInterrupt.
                throw py::error_already_set();
            }
            // The conversion has finished by now, so the output file is already in place even when
            // the warning is raised as an error.
            if (!done.cutCells.empty() &&
                PyErr_WarnEx(PyExc_UserWarning, done.cutCells.c_str(), 1) != 0) {
                throw py::error_already_set();  // warnings turned into errors
            }
            return done.records;
        },
        py::arg("paths"), py::arg("type"), py::arg("out_path"), py::arg("format"),
        py::arg("first_record"), py::arg("record_count"), py::arg("byte_order"), py::arg("today"),
        py::arg("header"), py::arg("encoding"));

    // Only today has a default here; "types" aside, the functions defined above need their
    // arguments passed, apart from the reader's typed flag.
    module.def("detect", &detectPath, py::arg("path"), py::arg("today") = py::none());
    addReportFunctions(module);
    addCallsFunctions(module);
    addIngestFunctions(module);
}
