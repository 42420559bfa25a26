// tallyscope._core.ingest_file: one file into a database by the ledger of tallyscope-cli
// ingest, so that the files a Dask cluster shares out are each loaded once, whichever worker
// and however many runs load them.
#include "module/ingest_binding.h"

#include <pybind11/stl.h>

#include <sstream>

#include "formatters/civil_time.h"
#include "ingest/ingest_run.h"
#include "ingest/postgres_target.h"
#include "module/opened_input.h"
#include "reader/catalogue.h"

namespace tallyscope::python {
namespace {

// Throws ArgumentError at the first bad argument, before ingestOne opens a database connection.
// The entries list holds exactly one type, and the byte order counts as given because Python has
// to pass it.
IngestOptions ingestOptions(int type, const std::string& byteOrder,
                            const std::optional<std::string>& today, bool calls,
                            bool reloadChanged) {
    if (type < 0 || static_cast<std::size_t>(type) >= Catalogue().size()) {
        throw ArgumentError("unknown record file type " + std::to_string(type));
    }
    // Stricter than openInput, which also takes 'machine' for 'host'.
    if (byteOrder != "network" && byteOrder != "host") {
        throw ArgumentError("byte_order takes 'network' or 'host', not '" + byteOrder + "'");
    }
    IngestOptions options;
    options.entries = {type};
    options.context.networkOrder = byteOrder == "network";
    options.byteOrderGiven = true;
    // parseCivilDate fills the context's date itself; with no date passed, the context keeps the
    // one it was built with.
    if (today && !parseCivilDate(*today, options.context.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *today + "'");
    }
    options.calls = calls;
    options.reloadChanged = reloadChanged;
    return options;
}

py::dict ingestOne(const std::string& path, const std::string& dsn, int type,
                   const std::string& byteOrder, const std::optional<std::string>& today,
                   bool calls, bool reloadChanged) {
    const IngestOptions options = ingestOptions(type, byteOrder, today, calls, reloadChanged);
    IngestSummary summary;
    std::ostringstream line;
    {
        // Nothing in this block may touch a Python object. The target is declared after the
        // release, so it is destroyed before the GIL is taken back; the summary and the log line
        // outlive the block for the dict below.
        py::gil_scoped_release unlocked;
        const std::unique_ptr<IngestTarget> target = makePostgresTarget(dsn);
        summary = ingestFile(path, options, *target, line);
    }
    py::dict result;
    // The first flag set wins, in this order; a summary with none set reports failed.
    result["status"] = summary.loaded     ? "loaded"
                       : summary.skipped  ? "skipped"
                       : summary.rejected ? "rejected"
                                          : "failed";
    // For skipped, rejected and failed files the number comes from recordsBefore, not from this
    // run's count.
    result["records"] = summary.loaded ? summary.records : summary.recordsBefore;
    std::string message = line.str();
    // The empty test must come first, since back() on an empty string is undefined.
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    result["message"] = message;
    return result;
}

}  // namespace

void addIngestFunctions(py::module_& module) {
    module.def("ingest_file", &ingestOne,
               "Loads one record file into PostgreSQL once, by the ledger tallyscope_files; "
               "returns its status (loaded, skipped, rejected or failed), records and log line.",
               py::arg("path"), py::arg("dsn"), py::arg("type"), py::arg("byte_order"),
               py::arg("today"), py::arg("calls") = false, py::arg("reload_changed") = false);
    // Deriving from ConnectionError lets Python callers catch it as that or as its base, OSError.
    py::register_exception<TargetUnavailable>(module, "TargetUnavailable", PyExc_ConnectionError);
}

}  // namespace tallyscope::python
