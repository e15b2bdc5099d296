/*
 * Builds the module's exception classes by running Python source in a fresh namespace, then
 * publishes every class on the module and keeps borrowed pointers to the eight subclasses in the
 * file-level `classes`. Every raising function here goes through the local `raise`, which removes
 * the CR of each CRLF pair, joins the messages into the exception's str(), builds the instance
 * with its keyword attributes, sets it as the pending Python error and throws error_already_set so
 * that pybind11 passes it back to Python. defineErrors must run before any raise: until then every
 * pointer in `classes` is null.
 */
#include "py_errors.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

namespace pyface {

namespace {

// The classes are written in Python: their constructors, defaults and repr are then what a Python user
// expects of an exception (keyword arguments, pickling, `except OSError`).
constexpr const char* kClasses = R"py(
class Error(Exception):
    """A request to the board did not end as asked.

    str() is the Russian message of the request; `messages` lists every message it gave, `sent` the
    packets that reached the board and `total` those the request consists of (of a whole profile file,
    for apply() and dump()). `profiles`, for apply(), says what became of each profile of the file, as
    pll-ctl --json lists them; None for any other request."""

    def __init__(self, message="", *, messages=None, sent=0, total=0, profiles=None):
        super().__init__(message)
        self.messages = list(messages) if messages is not None else ([message] if message else [])
        self.sent = sent
        self.total = total
        self.profiles = profiles

    def __repr__(self):
        return f"{type(self).__name__}({str(self)!r}, sent={self.sent}, total={self.total})"


class InputRefused(Error, ValueError):
    """An input has no defined result (a number that is not a plain decimal, a frequency the dividers
    cannot reach, a profile outside 0..31, an unknown list item, a bad profile file). Nothing was sent;
    the board was not touched."""


class BoardAbsent(Error, OSError):
    """No board answered when the request began (or the USB library could not be loaded): nothing was
    sent. The board stays usable once it is attached."""


class BoardVanished(BoardAbsent):
    """The board went away part-way: `sent` of `total` packets reached it and nothing more was sent, so
    the profile being written is incomplete. Write it again once the board is back; the Board needs no
    reopen()."""


class BoardBusy(Error, OSError):
    """Another program (the window, pll-ctl or another script) is using the board and did not let it go
    in time: nothing was sent. Try again."""


class BoardError(Error, OSError):
    """Opening the device, or a write or read, failed while the board was attached. The Board makes no
    further call to the library until reopen(); power-cycle or reconnect the board first."""


class BoardFailed(BoardError):
    """A request to a Board whose earlier transfer failed: nothing was sent. Call reopen() (after
    power-cycling or reconnecting the board)."""


class BoardClosed(Error, ValueError):
    """A request to a Board after close(): nothing was sent. Call reopen() to use it again."""


class VerifyMismatch(Error):
    """Every profile was written, but reading back found registers that differ. `differences` lists
    them as (profile, register, expected, actual)."""

    def __init__(self, message="", *, differences=(), **kwargs):
        super().__init__(message, **kwargs)
        self.differences = list(differences)
)py";

// The classes live as long as the module that holds them; these are borrowed from it.
struct Classes {
    // Error itself is not kept, since no function here raises the base class.
    PyObject* inputRefused = nullptr;
    PyObject* boardAbsent = nullptr;
    PyObject* boardVanished = nullptr;
    PyObject* boardBusy = nullptr;
    PyObject* boardError = nullptr;
    PyObject* boardFailed = nullptr;
    PyObject* boardClosed = nullptr;
    PyObject* verifyMismatch = nullptr;
} classes;

// `messages` is taken by value so it can be rewritten in place. The str() is the messages joined
// by newlines, so {"a\r\nb", "c"} gives "a\nb\nc". When there are no messages, or only empty ones,
// the cleaned `message` becomes both the text and the one-item `messages` list.
[[noreturn]] void raise(PyObject* cls, const std::string& message, std::vector<std::string> messages,
                        int sent, int total, const py::dict& extra = {}) {
    for (std::string& m : messages) m = scriptMessage(m);
    std::string text;
    for (const std::string& m : messages) text += (text.empty() ? "" : "\n") + m;
    if (text.empty()) {
        text = scriptMessage(message);
        messages = {text};
    }
    // The three fixed attributes are set after the entries of `extra`, so they win over any
    // same-named keys.
    py::dict kwargs = extra;
    kwargs["messages"] = py::cast(messages);
    kwargs["sent"] = sent;
    kwargs["total"] = total;
    // The class is called as Python code would call it, so VerifyMismatch's __init__ takes
    // `differences` out of the keywords and passes the rest on to Error. An explicit `messages` is
    // always given, so Error's own default for `messages` is not used here.
    py::object error = py::reinterpret_borrow<py::object>(cls)(text, **kwargs);
    // Setting the class and its instance as the pending error and then throwing error_already_set
    // lets pybind11 re-raise this same object at the binding boundary.
    PyErr_SetObject(cls, error.ptr());
    throw py::error_already_set();
}

}  // namespace

// The search resumes at `at` because the LF has moved into the erased CR's place, so "a\r\nb\r\n"
// becomes "a\nb\n". A lone CR is left as it is.
std::string scriptMessage(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

void defineErrors(py::module_& m) {
    py::dict scope;
    // Python takes a class's __module__ from the globals' __name__, so the classes report the
    // module's name rather than that of an anonymous namespace.
    scope["__name__"] = m.attr("__name__");
    // The exec'd code needs builtins to find Exception, super, list and the other names it uses.
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(kClasses, scope);
    const char* names[] = {"Error",      "InputRefused", "BoardAbsent", "BoardVanished", "BoardBusy",
                           "BoardError", "BoardFailed",  "BoardClosed", "VerifyMismatch"};
    for (const char* name : names) m.attr(name) = scope[name];
    // These pointers stay valid only while the module keeps the attributes just set.
    auto borrowed = [&](const char* name) { return m.attr(name).ptr(); };
    classes = {borrowed("InputRefused"), borrowed("BoardAbsent"),   borrowed("BoardVanished"),
               borrowed("BoardBusy"),    borrowed("BoardError"),    borrowed("BoardFailed"),
               borrowed("BoardClosed"),  borrowed("VerifyMismatch")};
}

// Each status other than Done maps to one class. `raise` never returns, so no case falls through.
// BoardFailed, BoardClosed and VerifyMismatch are never chosen here.
void raiseFor(const ops::Outcome& outcome, const std::vector<std::string>& messages, const py::dict& extra) {
    switch (outcome.status) {
        case ops::Status::Done:
            return;
        case ops::Status::Refused:
            raise(classes.inputRefused, outcome.message, messages, outcome.sent, outcome.total, extra);
        case ops::Status::BoardAbsent:
            raise(classes.boardAbsent, outcome.message, messages, outcome.sent, outcome.total, extra);
        case ops::Status::Dropped:
            raise(classes.boardVanished, outcome.message, messages, outcome.sent, outcome.total, extra);
        case ops::Status::BoardError:
            raise(classes.boardError, outcome.message, messages, outcome.sent, outcome.total, extra);
        case ops::Status::Busy:
            raise(classes.boardBusy, outcome.message, messages, outcome.sent, outcome.total, extra);
    }
}

void raiseFailure(Failure failure, const std::string& message, int sent, int total, const py::dict& extra) {
    // Any failure other than Vanished or Failed gives BoardClosed.
    PyObject* cls = failure == Failure::Vanished ? classes.boardVanished
                    : failure == Failure::Failed ? classes.boardFailed
                                                 : classes.boardClosed;
    raise(cls, message, {}, sent, total, extra);
}

void raiseRefused(const std::string& message) {
    // Both counts are zero because the input was refused before anything was sent.
    raise(classes.inputRefused, message, {}, 0, 0);
}

void raiseVerifyMismatch(const std::string& message, const std::vector<Difference>& differences,
                         int packets) {
    // Each difference becomes a (profile, register, expected, actual) tuple, kept in the given
    // order.
    py::list list;
    for (const Difference& d : differences)
        list.append(py::make_tuple(d.profile, d.address, d.expected, d.actual));
    py::dict extra;
    extra["differences"] = list;
    // `sent` equals `total` because every packet had been written before the read-back.
    raise(classes.verifyMismatch, message, {}, packets, packets, extra);
}

}  // namespace pyface
