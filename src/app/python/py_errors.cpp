#include "py_errors.h"

#include <pybind11/stl.h>

namespace pyface {

namespace {

// The classes live as long as the module that holds them; these are borrowed from it.
PyObject* errorClass = nullptr;
PyObject* inputRefusedClass = nullptr;
PyObject* boardAbsentClass = nullptr;
PyObject* boardVanishedClass = nullptr;
PyObject* boardErrorClass = nullptr;
PyObject* verifyMismatchClass = nullptr;

PyObject* defineClass(py::module_& m, const char* name, py::tuple bases, const char* doc) {
    py::dict body;
    body["__doc__"] = doc;
    body["__module__"] = m.attr("__name__");
    py::object cls = py::module_::import("builtins").attr("type")(name, bases, body);
    m.attr(name) = cls;
    return cls.ptr();
}

/// The link's messages end their lines the window's way (CR LF); a Python text ends them with LF.
std::string pythonLines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

[[noreturn]] void raise(PyObject* cls, const std::string& message, std::vector<std::string> messages,
                        int sent, int total, const py::dict& extra = {}) {
    for (std::string& m : messages) m = pythonLines(m);
    std::string text;
    for (const std::string& m : messages) text += (text.empty() ? "" : "\n") + m;
    if (text.empty()) text = pythonLines(message);
    py::object error = py::reinterpret_borrow<py::object>(cls)(text);
    error.attr("messages") = py::cast(messages.empty() ? std::vector<std::string>{text} : messages);
    error.attr("sent") = sent;
    error.attr("total") = total;
    for (auto item : extra) error.attr(item.first) = item.second;
    PyErr_SetObject(cls, error.ptr());
    throw py::error_already_set();
}

}  // namespace

void defineErrors(py::module_& m) {
    errorClass = defineClass(m, "Error", py::make_tuple(py::handle(PyExc_Exception)),
                             "A request to the board did not end as asked. str() is the Russian message the "
                             "window would show; `messages` lists every message of the request, `sent` the "
                             "packets that reached the board and `total` those the request consists of.");
    py::handle error(errorClass);
    inputRefusedClass =
        defineClass(m, "InputRefused", py::make_tuple(error, py::handle(PyExc_ValueError)),
                    "An input has no defined result (a frequency the dividers cannot reach, a "
                    "profile outside 0..31, an unknown list item, a bad profile file). Nothing "
                    "was sent; the board was not touched.");
    boardAbsentClass =
        defineClass(m, "BoardAbsent", py::make_tuple(error),
                    "No board answered when the request began (or the USB library could not be "
                    "loaded): nothing was sent. The board stays usable once it is attached.");
    boardVanishedClass = defineClass(
        m, "BoardVanished", py::make_tuple(py::handle(boardAbsentClass)),
        "The board went away part-way: `sent` of `total` packets reached it and nothing more was "
        "sent, so the profile being written is incomplete. Write it again once the board is back.");
    boardErrorClass = defineClass(m, "BoardError", py::make_tuple(error),
                                  "Opening the device, or a write or read, failed. The board object makes no "
                                  "further call to the library until reopen(); power-cycle or reconnect the "
                                  "board first, as the message says.");
    verifyMismatchClass =
        defineClass(m, "VerifyMismatch", py::make_tuple(error),
                    "Every profile was written, but reading back found registers that differ. "
                    "`differences` lists them as (profile, register, expected, actual).");
}

void raiseFor(const ops::Outcome& outcome, const std::vector<std::string>& messages) {
    switch (outcome.status) {
        case ops::Status::Done:
            return;
        case ops::Status::Refused:
            raise(inputRefusedClass, outcome.message, messages, outcome.sent, outcome.total);
        case ops::Status::BoardAbsent:
            raise(boardAbsentClass, outcome.message, messages, outcome.sent, outcome.total);
        case ops::Status::Dropped:
            raise(boardVanishedClass, outcome.message, messages, outcome.sent, outcome.total);
        case ops::Status::BoardError:
            raise(boardErrorClass, outcome.message, messages, outcome.sent, outcome.total);
    }
}

void raiseRefused(const std::string& message) {
    raise(inputRefusedClass, message, {}, 0, 0);
}

void raiseVerifyMismatch(const std::string& message, const std::vector<Difference>& differences,
                         int packets) {
    py::list list;
    for (const Difference& d : differences)
        list.append(py::make_tuple(d.profile, d.address, d.expected, d.actual));
    py::dict extra;
    extra["differences"] = list;
    raise(verifyMismatchClass, message, {}, packets, packets, extra);
}

}  // namespace pyface
