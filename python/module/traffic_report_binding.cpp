// tallyscope._core.report: the traffic report's table (columns and rows of str, float or None),
// which __init__.py turns into a DataFrame.
#include "module/traffic_report_binding.h"

#include <pybind11/stl.h>

#include "analysis/local_time_text.h"
#include "analysis/report_calls.h"
#include "export/report_table.h"
#include "module/opened_input.h"
#include "reader/catalogue.h"

namespace tallyscope::python {
namespace {

// An unset text stays unset and is no error; only text that does not parse throws. `name` is the
// argument's Python name, so that the message speaks of "start" or "end".
std::optional<LocalSeconds> reportTime(const std::optional<std::string>& text, const char* name) {
    if (!text) {
        return std::nullopt;
    }
    const std::optional<LocalSeconds> time = parseLocalTime(*text);
    if (!time) {
        throw ArgumentError(std::string(name) + " '" + *text +
                            "' is no time: write 2025-03-01 or 2025-03-01T10:00:00");
    }
    return time;
}

// Arguments are parsed before reportCalls() starts, so a mistake in one throws without waiting for
// the run. Python objects are built only after it.
py::tuple report(std::vector<std::string> paths, const std::string& type,
                 const std::optional<std::string>& by, const std::optional<std::string>& every,
                 const std::optional<std::string>& from, const std::optional<std::string>& to,
                 std::optional<double> gos, const std::vector<std::string>& where,
                 const std::optional<std::string>& today) {
    ReportOptions options;
    CallReadOptions read;
    read.paths = std::move(paths);
    read.entries = entryList(type);
    if (today && !parseCivilDate(*today, read.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *today + "'");
    }
    // Sized up front because parseCallCondition() fills each element in place; it returns its
    // problem as text, so it needs no place in the try block.
    std::vector<CallCondition> conditions(where.size());
    try {
        if (by) {
            options.keys = parseReportKeys(*by);
        }
        if (every) {
            options.bucketSeconds = parseBucketLength(*every);
        }
    } catch (const std::runtime_error& error) {
        throw ArgumentError(error.what());
    }
    for (std::size_t i = 0; i < where.size(); ++i) {
        if (auto problem = parseCallCondition(where[i], conditions[i])) {
            throw ArgumentError("where: " + *problem);
        }
    }
    options.from = reportTime(from, "start");
    options.to = reportTime(to, "end");
    // Written as a negated range so that NaN is refused too: each comparison with it is false. 0
    // and 1 themselves are refused.
    if (gos && !(*gos > 0 && *gos < 1)) {
        throw ArgumentError("gos takes a blocking probability between 0 and 1, such as 0.01");
    }
    options.gos = gos;
    // A single entry can be checked against the keys before the run; with several, the check waits
    // until the run shows which entries the files have.
    if (read.entries.size() == 1) {
        bool fatal = false;
        const std::vector<std::string> problems = roleProblems(read.entries, options.keys, fatal);
        if (fatal) {
            throw ArgumentError(problems.front());
        }
    }
    ReportTable table;
    {
        // No Python object may be touched in this scope. An exception leaving it takes the GIL
        // back first, as `unlocked` is destroyed.
        py::gil_scoped_release unlocked;
        ReportRun run = reportCalls(read, options, conditions);
        std::vector<int> used;
        for (const CallFile& file : run.files) {
            // Each entry goes in once, negative ones not at all: files of entries 3, 5, 3 and -1
            // give {3, 5}.
            if (file.entry >= 0 && std::find(used.begin(), used.end(), file.entry) == used.end()) {
                used.push_back(file.entry);
            }
        }
        bool fatal = false;
        const std::vector<std::string> problems = roleProblems(used, options.keys, fatal);
        if (fatal) {
            throw ArgumentError(problems.front());
        }
        table = reportTable(run.report);
    }
    py::list rows;
    for (const std::vector<ReportCell>& cells : table.rows) {
        py::list row;
        for (const ReportCell& cell : cells) {
            if (cell.kind == ReportCell::Kind::Text) {
                row.append(py::str(cell.text));
            } else if (cell.kind == ReportCell::Kind::Number) {
                row.append(py::float_(cell.number));
            } else {
                row.append(py::none());
            }
        }
        rows.append(row);
    }
    return py::make_tuple(table.columns, rows);
}

}  // namespace

// No argument has a default, so Python passes all nine. The py::arg names must keep the order of
// report()'s parameters; `from` and `to` are start and end in Python.
void addReportFunctions(py::module_& module) {
    module.def("report", &report, py::arg("paths"), py::arg("type"), py::arg("by"),
               py::arg("every"), py::arg("start"), py::arg("end"), py::arg("gos"), py::arg("where"),
               py::arg("today"), "The traffic report's table: (columns, rows).");
}

}  // namespace tallyscope::python
