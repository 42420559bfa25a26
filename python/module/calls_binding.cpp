// The calls of record files as columns: times as datetime64[ns] nanoseconds (NaT where empty),
// durations and fees as float64 (NaN), answered as values and a mask, the texts as str or None.
// The files are read with the GIL released; the Python objects are made once at the end.
#include "module/calls_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "calls/call_reader.h"
#include "module/opened_input.h"
#include "reader/catalogue.h"

namespace tallyscope::python {
namespace {

// NumPy stores NaT as the smallest int64, so this value can go straight into a datetime64 column.
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// Keeps a list apart from a single type after parsing: text with a comma that gives only entry 12
// becomes 12, 12, while plain 12 stays one entry.
std::vector<int> callEntries(const std::string& type) {
    std::vector<int> entries = entryList(type);
    if (type.find(',') != std::string::npos && entries.size() == 1) {
        entries.push_back(entries.front());  // a list of one still detects
    }
    return entries;
}

// The columns as C++ values, filled without the GIL.
struct CallColumns {
    // These columns run in parallel: element i of each belongs to the same call, so a new column
    // needs its push in add() as well. Only `files` is separate; it is set once, after the read.
    std::vector<std::uint32_t> file;
    std::vector<std::int64_t> record, entry, start, end;
    std::vector<double> duration, fee;
    // Two columns because a call may not say whether it was answered: yes is stored as 1 and 0, no
    // as 0 and 0, unknown as 0 and 1.
    std::vector<std::uint8_t> answered, answeredMissing;
    std::vector<std::string> calling, called, dialled, connected, trunkIn, trunkOut, cause,
        sequence, callId, problems;
    std::vector<CallFile> files;

    void add(const Call& call) {
        file.push_back(call.file);
        record.push_back(static_cast<std::int64_t>(call.record));
        entry.push_back(call.entry);
        // datetime64[ns] holds 1678 to 2261; times outside it stay empty.
        auto nanoseconds = [](const std::optional<LocalSeconds>& t) {
            // The limit is 9223372036 seconds, and the comparisons are strict. The largest time
            // kept, 9223372035, becomes 9223372035000000000, which still fits, so the product
            // neither overflows nor meets the NaT value.
            constexpr LocalSeconds kLimit = std::numeric_limits<std::int64_t>::max() / 1000000000;
            return t && *t > -kLimit && *t < kLimit ? *t * 1000000000 : kNaT;
        };
        start.push_back(nanoseconds(call.start));
        end.push_back(nanoseconds(call.end));
        duration.push_back(call.duration.value_or(std::nan("")));
        fee.push_back(call.fee.value_or(std::nan("")));
        answered.push_back(call.answered.value_or(false));
        answeredMissing.push_back(!call.answered.has_value());
        // Pairs of pointers, so that the list itself copies no text; each text is copied once,
        // into its column. The first pair spells out its type, and the bare braces after it take
        // theirs from it.
        for (auto [to, from] : {std::pair{&calling, &call.calling},
                                {&called, &call.called},
                                {&dialled, &call.dialled},
                                {&connected, &call.connected},
                                {&trunkIn, &call.trunkIn},
                                {&trunkOut, &call.trunkOut},
                                {&cause, &call.cause},
                                {&sequence, &call.sequence},
                                {&callId, &call.callId},
                                {&problems, &call.problems}}) {
            to->push_back(*from);
        }
    }
};

// Allocates a NumPy array and copies the values into it, so the result does not depend on the
// vector's lifetime. It creates a Python object and therefore needs the GIL.
template <typename T>
py::array_t<T> array(const std::vector<T>& values) {
    py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// Empty text becomes None, so the reader of a column cannot tell an empty value from a missing
// one. Needs the GIL, like array().
py::list texts(const std::vector<std::string>& values) {
    py::list out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty()) {
            out[i] = py::none();
        } else {
            // Decoded bytes that are no UTF-8 become U+FFFD rather than an error.
            PyObject* text = PyUnicode_DecodeUTF8(
                values[i].data(), static_cast<Py_ssize_t>(values[i].size()), "replace");
            // Null means that Python has already set an error, such as a lack of memory; the
            // exception carries that error on to the caller.
            if (!text) {
                throw py::error_already_set();
            }
            // The decoder returns a new reference, which is taken over here. Borrowing it instead
            // would add a second count and leak every string.
            out[i] = py::reinterpret_steal<py::object>(text);
        }
    }
    return out;
}

// Works in two phases: the arguments are checked and the files read into C++ columns first, then
// those columns are turned into Python objects. Bad arguments are refused before the read starts.
py::dict calls(std::vector<std::string> paths, const std::string& type,
               const std::optional<std::string>& byteOrder,
               const std::optional<std::string>& today) {
    CallReadOptions read;
    read.paths = std::move(paths);
    read.entries = callEntries(type);
    // Without a byte order the reader's own default stays in force.
    if (byteOrder) {
        if (*byteOrder != "network" && *byteOrder != "machine") {
            throw ArgumentError("byte_order takes 'network' or 'machine', not '" + *byteOrder +
                                "'");
        }
        read.networkOrder = *byteOrder == "network";
    }
    if (today && !parseCivilDate(*today, read.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *today + "'");
    }
    CallColumns columns;
    {
        // Up to the end of this block no Python object may be touched; paths and options are C++
        // values by now. Leaving the block takes the GIL back, also when the read throws.
        py::gil_scoped_release unlocked;
        columns.files = forEachCall(read, [&columns](const Call& call) {
            columns.add(call);
            return true;
        });
    }
    py::list fileNames;
    py::list skipped;
    for (const CallFile& file : columns.files) {
        // Skipped files are named here too, so that the positions in this list stay those of
        // `files`.
        fileNames.append(file.path);
        // A negative entry marks a file that was not read as any type; it is reported with the
        // reason.
        if (file.entry < 0) {
            skipped.append(py::make_tuple(file.path, file.skipReason));
        }
    }
    py::dict out;
    out["file"] = array(columns.file);
    out["file_names"] = fileNames;
    out["skipped"] = skipped;
    out["record"] = array(columns.record);
    out["entry"] = array(columns.entry);
    out["start"] = array(columns.start);
    out["end"] = array(columns.end);
    out["duration"] = array(columns.duration);
    out["answered"] = array(columns.answered);
    out["answered_missing"] = array(columns.answeredMissing);
    out["fee"] = array(columns.fee);
    const std::pair<const char*, const std::vector<std::string>*> textColumns[] = {
        {"calling", &columns.calling},  {"called", &columns.called},
        {"dialled", &columns.dialled},  {"connected", &columns.connected},
        {"trunk_in", &columns.trunkIn}, {"trunk_out", &columns.trunkOut},
        {"cause", &columns.cause},      {"sequence", &columns.sequence},
        {"call_id", &columns.callId},   {"problems", &columns.problems}};
    for (const auto& [name, values] : textColumns) {
        out[name] = texts(*values);
    }
    return out;
}

}  // namespace

void addCallsFunctions(py::module_& module) {
    // None of the arguments has a default, so a caller passes None for a byte order or date it
    // does not want to set.
    module.def("calls", &calls, py::arg("paths"), py::arg("type"), py::arg("byte_order"),
               py::arg("today"), "The calls of the files as columns.");
}

}  // namespace tallyscope::python
