#pragma once
// Arguments that pybind11 hands over untouched, each under the Python type a script may give, so that
// help() shows "fout: int | float | str" rather than "object": the module checks the value itself and
// names the keyword when it refuses it, which a failed pybind11 conversion would not.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace pyface {

namespace py = pybind11;

/// A type's name as help() shows it, usable as a template argument.
template <std::size_t N>
struct TypeName {
    constexpr TypeName(const char (&text)[N]) { std::copy_n(text, N, chars); }
    char chars[N];
};

/// A Python value taken as it comes, shown in signatures as `Name`.
template <TypeName Name>
struct Arg {
    py::object value;
};

using NumberArg = Arg<"int | float | str | None">;
using ItemArg = Arg<"str | int | None">;
using YesNoArg = Arg<"bool | str | None">;
using OptionalProfileArg = Arg<"int | str | None">;
using ModeArg = Arg<"str | None">;
using BoolArg = Arg<"bool">;
using SerialArg = Arg<"str | None">;

/// An int, or any object Python takes as one (operator.index), but not a bool.
bool isInteger(const py::handle& value);
/// The name of `value`'s type, for a TypeError's message.
std::string typeName(const py::handle& value);

/// `value` when it is True or False; TypeError naming `name` for anything else (None, 0, 0.5, a string),
/// which pybind11 would otherwise turn into a yes or a no by its truth.
bool strictBool(const char* name, const py::handle& value);

/// TypeError for a keyword the function does not take, worded as Python words it ("plan() got an
/// unexpected keyword argument 'colour'"); the functions that take keywords collect the rest in `given`.
void refuseUnknownKeywords(const char* function, const py::kwargs& given);

}  // namespace pyface

namespace pybind11::detail {

template <pyface::TypeName Name>
struct type_caster<pyface::Arg<Name>> {
    PYBIND11_TYPE_CASTER(pyface::Arg<Name>, const_name(Name.chars));
    bool load(handle src, bool) {
        value.value = reinterpret_borrow<object>(src);
        return true;
    }
    static handle cast(const pyface::Arg<Name>& a, return_value_policy, handle) { return a.value.inc_ref(); }
};

}  // namespace pybind11::detail
