#pragma once
// The module's parts, each defined into the module object by its own file.
#include <pybind11/pybind11.h>

namespace pyface {

namespace py = pybind11;

/// Plan, Sweep, Direct, plan() and list_items().
void definePlan(py::module_& m);
/// Board.
void defineBoard(py::module_& m);

}  // namespace pyface
