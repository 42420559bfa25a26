// tallyscope._core.calls: the calls table as typed columns for a DataFrame.
#pragma once

#include <pybind11/pybind11.h>

namespace tallyscope::python {

namespace py = pybind11;

void addCallsFunctions(py::module_& module);

}  // namespace tallyscope::python
