// Board: every request of the window and of pll-ctl, as methods that return plain Python values and
// raise for anything that did not happen as asked.
#include <pybind11/stl.h>

#include <filesystem>
#include <map>
#include <optional>

#include "bindings.h"
#include "fast_method.h"
#include "ops/batch.h"
#include "ops/messages.h"
#include "ops/profile_file.h"
#include "ops/report_fields.h"
#include "ops/request.h"
#include "py_args.h"
#include "py_board.h"
#include "py_errors.h"
#include "py_request.h"

namespace pyface {

namespace {

using TraceArg = Arg<"Callable[[str], object] | TextIO | bool | None">;
using SourceArg = Arg<"str | os.PathLike[str] | Mapping[str, Any]">;
using ProfilesArg = Arg<"Iterable[int] | str">;

/// A given value quoted in a message, cut short: a register given as 10**400 makes no readable message.
std::string shortText(const std::string& text) {
    constexpr std::size_t kLimit = 40;
    if (text.size() <= kLimit) return text;
    std::size_t end = kLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;  // not inside a character
    return text.substr(0, end) + "…";
}

/// An int's value when it fits a long long; nullopt for one beyond (10**400), which is out of every range.
std::optional<long long> smallInt(const py::handle& value) {
    int overflow = 0;
    const long long v =
        PyLong_AsLongLongAndOverflow(py::int_(py::reinterpret_borrow<py::object>(value)).ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}

/// A register given by address (0x2) as its name ("R02"); an int that is no register's address stays
/// its digits, for the refusal to quote.
std::string registerKey(const py::handle& key) {
    const auto a = smallInt(key);
    if (a && *a >= 0 && *a <= 0xF) {
        const std::string name = ops::registerName(static_cast<std::uint8_t>(*a));
        if (ops::parseRegisterName(name)) return name;
    }
    return py::str(key);
}

bool isMapping(const py::handle& value) {
    static const py::object mapping = py::module_::import("collections.abc").attr("Mapping");
    return py::isinstance(value, mapping);
}

/// {address or "R0x": word or "XXXXXX"}: the rows of "Записать профиль", checked as pll-ctl's
/// write-regs checks its R0x=XXXXXX rows.
ops::RegisterRows registerRows(const py::handle& registers) {
    if (!isMapping(registers)) throw py::type_error("registers: expected a mapping {address: word}");
    ops::RegisterRows rows;
    for (py::handle item : registers.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const py::handle key = pair[0], value = pair[1];
        std::string keyText;
        if (py::isinstance<py::str>(key)) {
            keyText = key.cast<std::string>();
        } else if (isInteger(key)) {
            keyText = registerKey(key);
        } else {
            throw py::type_error("registers: a key is a register's address (int) or name (\"R02\"), not " +
                                 typeName(key));
        }
        const std::optional<std::uint8_t> address = ops::parseRegisterName(keyText);
        if (!address)
            raiseRefused("Регистр " + ops::inQuotes(shortText(keyText)) +
                         ": нужны R00–R0A или R0C (адреса 0x0–0xA, 0xC).");
        const std::string name = ops::registerName(*address);
        std::optional<chip::RegisterWord> word;
        if (py::isinstance<py::str>(value)) {
            word = ops::parseWordText(value.cast<std::string>());
            if (!word)
                raiseRefused(name + ": слово — ровно шесть шестнадцатеричных цифр, а не " +
                             ops::inQuotes(shortText(value.cast<std::string>())) + ".");
        } else if (isInteger(value)) {
            if (const auto w = smallInt(value); w && *w >= 0 && *w <= 0xFFFFFF)
                word = static_cast<chip::RegisterWord>(*w);
            else
                raiseRefused(name + ": слово " + shortText(std::string(py::str(value))) +
                             " — нужно число от 0 до 0xFFFFFF.");
        } else {
            throw py::type_error(
                "registers: a word is an int (0x20003C) or six hex digits (\"20003C\"), not " +
                typeName(value));
        }
        if (std::string error = rows.add(*address, *word); !error.empty()) raiseRefused(error);
    }
    return rows;
}

/// The message of a verify that found differences, one line per register.
std::string mismatchMessage(const std::vector<ops::Mismatch>& mismatches) {
    std::string text = ops::messages::differencesFound(mismatches.size());
    for (const ops::Mismatch& m : mismatches) {
        text += "\n" + ops::messages::difference(m.profile, ops::registerName(m.address),
                                                 ops::wordText(m.expected), ops::wordText(m.actual));
    }
    return text;
}

/// A profile file given as a Mapping, as the JSON the file would hold: the same parser then checks both.
/// What JSON cannot hold is refused here, naming where it sits: a NaN or an infinity (json would write a
/// text no JSON parser takes), a set or any other object. A register may be given by its address, as
/// write_regs takes it.
py::object jsonValue(const py::handle& value, const std::string& path, bool registers = false) {
    if (value.is_none() || py::isinstance<py::str>(value) || py::isinstance<py::bool_>(value) ||
        isInteger(value))
        return py::reinterpret_borrow<py::object>(value);
    if (py::isinstance<py::float_>(value)) {
        const double v = value.cast<double>();
        if (!std::isfinite(v))
            raiseRefused("Файл профилей, " + path + ": " + std::string(py::repr(value)) +
                         " — не число, которое можно записать в файл.");
        return py::reinterpret_borrow<py::object>(value);
    }
    if (isMapping(value)) {
        py::dict out;
        for (py::handle item : value.attr("items")()) {
            const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
            std::string key;
            if (py::isinstance<py::str>(pair[0]))
                key = pair[0].cast<std::string>();
            else if (registers && isInteger(pair[0]))
                key = registerKey(pair[0]);
            else
                throw py::type_error("apply: " + path + ": a key is a str" +
                                     (registers ? " or a register's address (int)" : "") + ", not " +
                                     typeName(pair[0]));
            const std::string inner = path.empty() ? key : path + "." + key;
            out[py::str(key)] = jsonValue(pair[1], inner, key == "registers");
        }
        return out;
    }
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        py::list out;
        std::size_t i = 0;
        for (py::handle item : value) out.append(jsonValue(item, path + "[" + std::to_string(i++) + "]"));
        return out;
    }
    throw py::type_error("apply: " + (path.empty() ? std::string("the file") : path) + ": a " +
                         typeName(value) +
                         " has no place in a profile file (dict, list, str, int, float, "
                         "bool or None)");
}

ops::ParsedFile parseSource(const py::object& source) {
    if (isMapping(source)) {
        const std::string json = py::module_::import("json")
                                     .attr("dumps")(jsonValue(source, ""), py::arg("ensure_ascii") = false)
                                     .cast<std::string>();
        return ops::parseProfileFile(json);
    }
    if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        const std::string path = py::str(py::module_::import("os").attr("fsdecode")(source));
        py::gil_scoped_release release;
        return ops::loadProfileFile(std::filesystem::u8path(path));
    }
    throw py::type_error("apply: expected a path or a mapping holding a profile file, not " +
                         typeName(source));
}

/// A Ctrl-C noticed between two profiles of a batch: the batch stops there, and the KeyboardInterrupt
/// is raised once the board's lock is let go.
class Interruption {
  public:
    /// The progress callback of a batch: checks for signals at each profile boundary before the last.
    ops::Progress check() {
        return [this](int done, int total) {
            done_ = done;
            total_ = total;
            if (done == total) return;
            py::gil_scoped_acquire gil;
            if (PyErr_CheckSignals() == 0) return;
            PyErr_Fetch(&type_, &value_, &traceback_);
            throw Stop{};
        };
    }
    /// Runs a batch; after a stop, ends the batch (closing its connection) and gives Done.
    template <class Batch>
    ops::Outcome run(ops::Operations& o, Batch&& batch) {
        try {
            return batch();
        } catch (const Stop&) {
            o.endBatch();
            return {};
        }
    }
    /// Raises the KeyboardInterrupt, with a note of how far the batch got, if one stopped it.
    void raiseIfStopped(const std::string& what) {
        if (!type_) return;
        PyErr_NormalizeException(&type_, &value_, &traceback_);
        py::object error = py::reinterpret_borrow<py::object>(value_);
        error.attr("done") = done_;
        error.attr("total") = total_;
        if (py::hasattr(error, "add_note"))
            error.attr("add_note")("pll5712: " + what + " stopped between two profiles after " +
                                   std::to_string(done_) + " of " + std::to_string(total_) +
                                   " steps; each step done is whole, and the board is ready for the next "
                                   "request.");
        PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr),
                      std::exchange(traceback_, nullptr));
        throw py::error_already_set();
    }
    ~Interruption() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }

  private:
    struct Stop {};
    int done_ = 0, total_ = 0;
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

/// Leaves `profile` running at the end of a request that read profiles (reading makes each the running
/// one in turn).
ops::Outcome leaveRunning(ops::Operations& o, const ops::Outcome& before, std::optional<int> profile) {
    if (!before.ok() || !profile) return before;
    return o.activateProfile(*profile);
}

std::optional<int> optionalProfile(const py::object& value) {
    if (value.is_none()) return std::nullopt;
    return profileArgument(value);
}

py::dict apply(Board& board, const SourceArg& source, const BoolArg& verifyArg,
               const OptionalProfileArg& activate, const py::kwargs& other) {
    refuseUnknownKeywords("apply", other);
    const bool verify = strictBool("verify", verifyArg.value);
    const std::optional<int> leave = optionalProfile(activate.value);
    const ops::ParsedFile parsed = parseSource(source.value);
    if (!parsed.ok()) raiseRefused(parsed.error);
    ops::ApplyResult result;
    Interruption interruption;
    Board::Result r = board.exchange([&](ops::Operations& o) {
        const ops::Outcome outcome = interruption.run(o, [&] {
            result = ops::apply(*parsed.file, o, {verify, interruption.check()});
            return result.outcome;
        });
        return leaveRunning(o, outcome, leave);
    });
    interruption.raiseIfStopped("Board.apply()");
    // How far the whole file got, as the batch counts it (an --activate that fails afterwards included,
    // as pll-ctl reports it), and what became of each profile.
    r.outcome.sent = result.outcome.sent;
    r.outcome.total = result.outcome.total;
    py::list outcomes;
    for (const ops::ProfileOutcome& p : result.profiles)
        outcomes.append(toPython(ops::profileOutcomeFields(p)));
    py::dict extra;
    extra["profiles"] = outcomes;
    Board::raise(r, extra);
    if (!result.mismatches.empty()) {
        std::vector<Difference> differences;
        for (const ops::Mismatch& m : result.mismatches)
            differences.push_back({m.profile, m.address, m.expected, m.actual});
        raiseVerifyMismatch(mismatchMessage(result.mismatches), differences, result.packets);
    }
    py::list profiles;
    for (const ops::ProfileEntry& e : parsed.file->profiles) profiles.append(e.profile);
    py::dict out;
    out["profiles"] = profiles;
    out["packets"] = result.packets;
    out["verified"] = result.verified;
    return out;
}

py::object dump(Board& board, const ProfilesArg& profiles, const YesNoArg& trig,
                const OptionalProfileArg& activate, const py::kwargs& other) {
    refuseUnknownKeywords("dump", other);
    const std::vector<int> numbers = profileList(profiles.value);
    const int trigger = triggerCode(trig.value);
    const std::optional<int> leave = optionalProfile(activate.value);
    ops::DumpResult result;
    Interruption interruption;
    const Board::Result r = board.exchange([&](ops::Operations& o) {
        const ops::Outcome outcome = interruption.run(o, [&] {
            result = ops::dump(numbers, o, trigger, interruption.check());
            return result.outcome;
        });
        return leaveRunning(o, outcome, leave);
    });
    interruption.raiseIfStopped("Board.dump()");
    Board::raise(r);
    return py::module_::import("json").attr("loads")(ops::serializeProfileFile(result.file));
}

constexpr const char* kReadingNote =
    " Reading a profile selects it for writing and makes it the running one; activate= names the profile "
    "to leave running at the end instead.";

/// An argument not given, as the None it defaults to.
py::handle given(PyObject* value) {
    return value ? value : Py_None;
}

// The requests a bench script calls in a loop, each a packet or a few: called the fast way (see
// fast_method.h). Each signature lists its parameters as help() shows them.

constexpr Signature<2> kWrite{"write", {"plan", "profile"}, 2, 1};
py::object write(Board& b, const Arguments<2>& a) {
    const py::handle planArg = a[0];
    if (!py::isinstance<Plan>(planArg))
        throw py::type_error("plan: expected a pll5712.Plan (from plan()), not " + typeName(planArg));
    const Plan& plan = planArg.cast<const Plan&>();
    // The plan as it is unless another profile is asked for: a bench loop sends the same plan again and
    // again, and copying it would cost more than sending it.
    std::optional<Plan> other;
    if (!given(a[1]).is_none()) other = withProfile(plan, a[1]);
    const Plan& sent = other ? *other : plan;
    b.run([&](ops::Operations& o) { return o.writeData(sent.press); }, sent.report.profile);
    return py::none();
}

constexpr Signature<1> kActivate{"activate", {"profile"}, 1, 1};
py::object activate(Board& b, const Arguments<1>& a) {
    const int p = profileArgument(a[0]);
    b.run([&](ops::Operations& o) { return o.activateProfile(p); });
    return py::none();
}

constexpr Signature<1> kPower{"power", {"on"}, 1, 1};
py::object power(Board& b, const Arguments<1>& a) {
    const bool on = strictBool("on", a[0]);
    b.run([&](ops::Operations& o) { return o.power(on); });
    return py::none();
}

constexpr Signature<1> kExternal{"external", {"on"}, 1, 1};
py::object external(Board& b, const Arguments<1>& a) {
    const bool on = strictBool("on", a[0]);
    b.run([&](ops::Operations& o) { return o.externalControl(on); });
    return py::none();
}

constexpr Signature<3> kRead{"read", {"profile", "trig", "activate"}, 1, 1};
py::object read(Board& board, const Arguments<3>& a) {
    const ops::ProfileTarget target = profileTarget(a[0], given(a[1]));
    const std::optional<int> leave = optionalProfile(py::reinterpret_borrow<py::object>(given(a[2])));
    std::vector<std::pair<std::uint8_t, chip::RegisterWord>> words;
    board.run([&](ops::Operations& o) {
        const ops::Outcome read = o.readProfile(
            target.profile, target.trigger, [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                words.emplace_back(address, chip::wordFromBytes(b));
            });
        return leaveRunning(o, read, leave);
    });
    py::dict out;
    for (const auto& [address, word] : words) out[py::int_(address)] = word;
    return out;
}

constexpr Signature<3> kWriteRegs{"write_regs", {"profile", "registers", "trig"}, 2, 2};
py::object writeRegs(Board& board, const Arguments<3>& a) {
    const ops::ProfileTarget target = profileTarget(a[0], given(a[2]));
    const std::vector<chip::RegisterWord> words = registerRows(a[1]).inWriteOrder();
    board.run([&](ops::Operations& o) { return o.writeRegisters(target.profile, target.trigger, words); },
              target.profile);
    return py::none();
}

/// The fast methods' table: name, C function and help() text (its first line the signature, as
/// pybind11 writes it for the other methods).
std::vector<PyMethodDef>& fastMethods() {
    static std::vector<std::string> docs;
    static std::vector<PyMethodDef> defs;
    if (!defs.empty()) return defs;
    const auto add = [](const char* name, _PyCFunctionFastWithKeywords function, const std::string& signature,
                        const std::string& doc) {
        docs.push_back(std::string(name) + "(self: pll5712.Board, " + signature + "\n\n" + doc + "\n");
        defs.push_back({name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
                        METH_FASTCALL | METH_KEYWORDS, nullptr});
    };
    add("write", fastMethod<Board, kWrite, write>,
        "plan: pll5712.Plan, profile: int | str | None = None) -> None",
        "\"Записать данные\": sends the plan's packets, into `profile` (0..31, or \"05\") if given, else "
        "into the plan's own profile.");
    add("activate", fastMethod<Board, kActivate, activate>, "profile: int | str) -> None",
        "\"Включить профиль\": makes profile 0..31 (or \"05\") the one the chip runs.");
    add("power", fastMethod<Board, kPower, power>, "on: bool) -> None",
        "Switches the PLL chip's power on (True) or off (False).");
    add("external", fastMethod<Board, kExternal, external>, "on: bool) -> None",
        "\"Внеш.\": True hands the chip to external DIRECT control; False sends nothing, as in the "
        "window.");
    add("read", fastMethod<Board, kRead, read>,
        "profile: int | str, *, trig: bool | str | None = None, activate: int | str | None = None) -> "
        "dict[int, int]",
        std::string("\"Считать профиль\": the twelve register words of a profile, by register address "
                    "(0x0..0xA, 0xC, in that order).") +
            kReadingNote);
    add("write_regs", fastMethod<Board, kWriteRegs, writeRegs>,
        "profile: int | str, registers: Mapping[int | str, int | str], *, trig: bool | str | None = None) "
        "-> None",
        "\"Записать профиль\": the write-profile word, then raw words in the window's map order. "
        "registers: {0x2: 0x20003C, \"R04\": \"400000\", ...}; each word's first hex digit is its "
        "address.");
    // The texts are all in place now: no later push_back moves them.
    for (std::size_t i = 0; i < defs.size(); ++i) defs[i].ml_doc = docs[i].c_str();
    return defs;
}

std::string repr(const Board& b) {
    const std::string which = b.simulated() ? "simulated" : "USB";
    const std::string board = b.chosenSerial().empty()
                                  ? (b.simulated() ? "" : " device 0")
                                  : " " + std::string(py::repr(py::str(b.chosenSerial())));
    return "<pll5712.Board " + which + board + (b.closed() ? ", closed>" : ">");
}

std::string boardInfoRepr(const boardlink::AttachedBoard& b) {
    return "<pll5712.BoardInfo index=" + std::to_string(b.index) +
           " serial=" + std::string(py::repr(py::str(b.serial))) +
           " description=" + std::string(py::repr(py::str(b.description))) + ">";
}

/// The attached boards, as the USB library lists them; BoardAbsent when it cannot be loaded.
std::vector<boardlink::AttachedBoard> boards() {
    CollectingSink sink;
    std::optional<std::vector<boardlink::AttachedBoard>> list;
    {
        py::gil_scoped_release release;
        const std::lock_guard<std::mutex> turn(usbLibraryTurn());
        boardlink::ChosenBoard chosen(false, sink);
        list = chosen.boards();
    }
    if (!list) {
        const std::vector<std::string> messages = sink.take();
        const std::string message = messages.empty() ? std::string() : messages.back();
        raiseFor({ops::Status::BoardAbsent, message, 0, 0}, messages);
    }
    return *list;
}

constexpr const char* kBoardDoc = R"(The board: the one of serial number `serial` among those the USBXpress
library (libSiUSBXp.so, loaded on the first request) lists (see boards()), or without one the board
PLL_BOARD names, or device 0; or with simulate=True a simulated board. A serial number no board
answers raises BoardAbsent naming the boards attached; one that two boards answer raises InputRefused;
a request never reaches another board than the one named, also after the boards were plugged in again.

Every request opens the device, sends its packets and closes it, as the window does; apply() and
dump() keep one connection for the whole batch, and stop between two profiles on Ctrl-C. A request
runs whole under the board's own lock: threads may share a board, and the packets of two requests
never interleave. A real board's request runs with the GIL released, so other threads go on while
the library waits; the simulated board's, which takes microseconds, keeps it. Boards in one process
take turns at the USB library, a request at a time.
After BoardError the board makes no further library call until reopen(). Usable as a context
manager, which closes it at the end.)";

}  // namespace

void refuseUnknownKeywords(const char* function, const py::kwargs& given) {
    for (auto item : given)
        throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                             std::string(py::str(item.first)) + "'");
}

bool strictBool(const char* name, const py::handle& value) {
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
    throw py::type_error(std::string(name) + ": expected True or False, not " + typeName(value));
}

void defineBoard(py::module_& m) {
    py::class_<Board> board(m, "Board", kBoardDoc, py::custom_type_setup([](PyHeapTypeObject* heapType) {
                          PyTypeObject* type = &heapType->ht_type;
                          type->tp_flags |= Py_TPFLAGS_HAVE_GC;
                          type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) {
                              Py_VISIT(Py_TYPE(self));
                              auto* instance = reinterpret_cast<py::detail::instance*>(self);
                              const auto holder = instance->get_value_and_holder();
                              if (!holder.holder_constructed()) return 0;
                              return holder.value_ptr<Board>()->traverse(visit, arg);
                          };
                          type->tp_clear = [](PyObject* self) {
                              auto* instance = reinterpret_cast<py::detail::instance*>(self);
                              const auto holder = instance->get_value_and_holder();
                              if (holder.holder_constructed()) holder.value_ptr<Board>()->clearTrace();
                              return 0;
                          };
                      }));
    board.def(py::init([](const SerialArg& serial, const BoolArg& simulate, const TraceArg& trace) {
                 std::optional<std::string> chosen;
                 if (py::isinstance<py::str>(serial.value)) {
                     chosen = serial.value.cast<std::string>();
                 } else if (!serial.value.is_none()) {
                     throw py::type_error("serial: expected str or None, not " + typeName(serial.value));
                 }
                 return std::make_unique<Board>(chosen, strictBool("simulate", simulate.value), trace.value);
             }),
             py::arg("serial") = py::none(), py::arg("simulate") = false, py::arg("trace") = py::none())
        .def(
            "apply", &apply, py::arg("source"), py::kw_only(), py::arg("verify") = true,
            py::arg("activate") = py::none(),
            (std::string("Writes every profile of a profile file (a path, or the file's contents as a "
                         "mapping) over one connection; with verify, reads each back and raises "
                         "VerifyMismatch listing the registers that differ. The file is checked whole "
                         "first: a bad one raises InputRefused and sends nothing. Ctrl-C stops it between "
                         "two profiles. Returns {\"profiles\": [...], \"packets\": n, \"verified\": bool}.") +
             kReadingNote)
                .c_str())
        .def(
            "dump", &dump, py::arg("profiles") = py::module_::import("builtins").attr("range")(32),
            py::kw_only(), py::arg("trig") = py::none(), py::arg("activate") = py::none(),
            (std::string("Reads profiles (numbers, or a list text such as \"0-31\") over one connection into "
                         "the structure a profile file holds, ready for json.dump() or apply(). Ctrl-C "
                         "stops it between two profiles.") +
             kReadingNote)
                .c_str())
        .def("reopen", &Board::reopen, "A fresh link to the board: after BoardError, or after close().")
        .def("close", &Board::close, "Releases the device; requests then raise BoardClosed until reopen().")
        .def_property_readonly("closed", &Board::closed, "True after close(), until reopen().")
        .def_property_readonly("simulated", &Board::simulated, "True for the simulated board.")
        .def_property_readonly(
            "serial", &Board::serial,
            "Which board this is: the serial number it was made with (or PLL_BOARD's), the simulated board's "
            "own, or for device 0 the serial number the USB library answers for it now (asks the library, "
            "opens nothing; None while no board is attached).")
        .def_property_readonly("attached", &Board::attached,
                               "True when the USB library finds a board attached; asks the library, opens "
                               "nothing and sends nothing.")
        .def_property(
            "trace", &Board::trace, [](Board& b, const TraceArg& trace) { b.setTrace(trace.value); },
            "Where the board's TX/RX lines go (the simulated board's with their decoding, a real board's as "
            "the bytes the library took and gave): None, True (sys.stderr), a callable taking one line, or an "
            "object with write(). The lines of a request are handed over when it ends, in the "
            "order the requests reached the board; an exception from the trace is reported as a logging "
            "handler's is (sys.unraisablehook) and the request's result stands.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Board& b, const py::args&) { b.close(); })
        .def("__repr__", &repr);
    for (PyMethodDef& def : fastMethods()) addMethod(board, def);

    py::class_<boardlink::AttachedBoard>(m, "BoardInfo", "One attached board, as boards() lists it.")
        .def_readonly("index", &boardlink::AttachedBoard::index, "The USB library's device number.")
        .def_readonly("serial", &boardlink::AttachedBoard::serial,
                      "The serial number; \"\" when the library did not answer it.")
        .def_readonly("description", &boardlink::AttachedBoard::description,
                      "The library's description of the device; \"\" likewise.")
        .def("__repr__", &boardInfoRepr);
    m.def("boards", &boards,
          "The boards attached now, as the USB library lists them: a list of BoardInfo (index, serial, "
          "description). Opens nothing and sends nothing; [] when no board is attached; BoardAbsent when "
          "the library cannot be loaded. Board(serial) takes one of them.");
}

}  // namespace pyface
