#pragma once
// Methods called through CPython's own fast calling convention (METH_FASTCALL) instead of pybind11's
// dispatcher. A one-packet request on the simulated board takes about a tenth of a microsecond in the
// operations layer; the dispatcher's argument tuple, keyword dict and overload search cost more than
// that, so the requests a bench script calls in a loop take their arguments straight from the caller's
// array. Signatures, help() texts and argument errors read as the rest of the module's do.
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string>

namespace pyface {

namespace py = pybind11;

/// A method's parameters as Python sees them: `names` in order, of which the first `positional` may be
/// given by position (the rest only by keyword) and the first `required` must be given.
template <std::size_t N>
struct Signature {
    const char* function;
    std::array<const char*, N> names;
    std::size_t positional;
    std::size_t required;
};

/// The arguments of one call by parameter, borrowed from the caller; null for a parameter not given.
template <std::size_t N>
using Arguments = std::array<PyObject*, N>;

namespace detail {

/// TypeError worded as Python words it for a Python function, if the call does not fit the signature.
void checkArguments(const char* function, const char* const* names, std::size_t count, std::size_t positional,
                    std::size_t required, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** bound);

/// The pending C++ exception as the Python error pybind11 would have set for it.
void setPythonError() noexcept;

/// The C++ object of a pybind11 instance whose type the method descriptor has checked already.
void* nativeOf(PyObject* self);

}  // namespace detail

/// Binds the arguments of one call to `signature`'s parameters; raises TypeError as Python would.
template <std::size_t N>
Arguments<N> bindArguments(const Signature<N>& signature, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    Arguments<N> bound{};
    if (!kwnames && static_cast<std::size_t>(nargs) >= signature.required &&
        static_cast<std::size_t>(nargs) <= signature.positional) {
        // By position only, as a loop calls it: nothing to look up.
        for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
        return bound;
    }
    detail::checkArguments(signature.function, signature.names.data(), N, signature.positional,
                           signature.required, args, nargs, kwnames, bound.data());
    return bound;
}

/// The C function of a method of `Self` whose body is `Body(Self&, const Arguments<N>&) -> py::object`:
/// arguments bound by `Sig`, C++ exceptions turned into Python ones.
template <class Self, const auto& Sig, auto Body>
PyObject* fastMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    try {
        const auto bound = bindArguments(Sig, args, nargs, kwnames);
        return Body(*static_cast<Self*>(detail::nativeOf(self)), bound).release().ptr();
    } catch (...) {
        detail::setPythonError();
        return nullptr;
    }
}

/// Adds `def` (static storage: the type keeps pointing at it) to the class as a method.
void addMethod(py::handle cls, PyMethodDef& def);

}  // namespace pyface
