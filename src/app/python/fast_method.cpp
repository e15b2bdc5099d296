#include "fast_method.h"

#include <vector>

namespace pyface::detail {

namespace {

std::string quoted(const char* name) {
    return std::string("'") + name + "'";
}

/// "'a'", "'a' and 'b'", "'a', 'b' and 'c'", as Python lists missing arguments.
std::string nameList(const std::vector<const char*>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += quoted(names[i]);
    }
    return text;
}

}  // namespace

void checkArguments(const char* function, const char* const* names, std::size_t count, std::size_t positional,
                    std::size_t required, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** bound) {
    const std::string name(function);
    if (static_cast<std::size_t>(nargs) > positional) {
        // Counted with self, as Python counts a method's.
        const std::string takes = required == positional
                                      ? std::to_string(positional + 1)
                                      : "from " + std::to_string(required + 1) + " to " +
                                            std::to_string(positional + 1);
        throw py::type_error(name + "() takes " + takes + " positional argument" +
                             (positional == 0 && required == positional ? "" : "s") + " but " +
                             std::to_string(nargs + 1) + " were given");
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        std::size_t at = 0;
        while (at < count && PyUnicode_CompareWithASCIIString(keyword, names[at]) != 0) ++at;
        if (at == count)
            throw py::type_error(name + "() got an unexpected keyword argument '" +
                                 py::str(keyword).cast<std::string>() + "'");
        if (bound[at])
            throw py::type_error(name + "() got multiple values for argument " + quoted(names[at]));
        bound[at] = args[nargs + k];
    }
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < required; ++i)
        if (!bound[i]) missing.push_back(names[i]);
    if (!missing.empty())
        throw py::type_error(name + "() missing " + std::to_string(missing.size()) + " required positional argument" +
                             (missing.size() == 1 ? "" : "s") + ": " + nameList(missing));
}

void setPythonError() noexcept {
    try {
        // What pybind11's dispatcher does with an exception when no translator of the module's own is
        // registered, which this module registers none of.
        py::detail::translate_exception(std::current_exception());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "an unknown C++ exception reached pll5712");
    }
}

void* nativeOf(PyObject* self) {
    // The method descriptor has checked that self is an instance of the class (or of a subclass, whose
    // instances pybind11 lays out the same way).
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    const py::detail::value_and_holder holder = instance->get_value_and_holder();
    if (!holder.holder_constructed())
        throw py::type_error(std::string(Py_TYPE(self)->tp_name) + ".__init__() was not called");
    return holder.value_ptr();
}

}  // namespace pyface::detail

namespace pyface {

void addMethod(py::handle cls, PyMethodDef& def) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    const py::object method = py::reinterpret_steal<py::object>(PyDescr_NewMethod(type, &def));
    if (!method) throw py::error_already_set();
    cls.attr(def.ml_name) = method;
}

}  // namespace pyface
