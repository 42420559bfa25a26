// The traffic report for Python.
#pragma once

#include <pybind11/pybind11.h>

namespace tallyscope::python {

namespace py = pybind11;

void addReportFunctions(py::module_& module);

}  // namespace tallyscope::python
