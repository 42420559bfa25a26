// Loading record files into PostgreSQL exactly once, for Python (the Dask workers).
#pragma once

#include <pybind11/pybind11.h>

namespace tallyscope::python {

namespace py = pybind11;

void addIngestFunctions(py::module_& module);

}  // namespace tallyscope::python
