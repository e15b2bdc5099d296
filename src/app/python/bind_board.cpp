// Board: every request of the window and of pll-ctl, as methods that return plain Python values and
// raise for anything that did not happen as asked.
#include <pybind11/stl.h>

#include <filesystem>
#include <map>
#include <optional>

#include "bindings.h"
#include "ops/profile_file.h"
#include "ops/request.h"
#include "py_board.h"
#include "py_errors.h"
#include "py_request.h"

namespace pyface {

namespace {

chip::RegisterWord wordOf(const std::array<std::uint8_t, 3>& b) {
    return (chip::RegisterWord{b[0]} << 16) | (chip::RegisterWord{b[1]} << 8) | b[2];
}

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

bool isInteger(const py::handle& value) {
    return !py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr());
}

/// {address or "R0x": word or "XXXXXX"}: the rows of "Записать профиль", checked as pll-ctl's
/// write-regs checks its R0x=XXXXXX rows.
ops::RegisterRows registerRows(const py::handle& registers) {
    if (!py::hasattr(registers, "items"))
        throw py::type_error("registers: expected a mapping {address: word}");
    ops::RegisterRows rows;
    for (py::handle item : registers.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const py::handle key = pair[0], value = pair[1];
        const std::string keyText = py::str(key);
        std::optional<std::uint8_t> address;
        if (py::isinstance<py::str>(key)) {
            address = ops::parseRegisterName(keyText);
        } else if (isInteger(key)) {
            const long long a = key.cast<long long>();
            if (a >= 0 && a <= 0xF)
                address = ops::parseRegisterName(ops::registerName(static_cast<std::uint8_t>(a)));
        } else {
            throw py::type_error("registers: a key is a register's address (int) or name (\"R02\")");
        }
        if (!address) raiseRefused("Регистр «" + keyText + "»: нужны R00–R0A или R0C (адреса 0x0–0xA, 0xC).");
        const std::string name = ops::registerName(*address);
        std::optional<chip::RegisterWord> word;
        if (py::isinstance<py::str>(value)) {
            word = ops::parseWordText(value.cast<std::string>());
            if (!word)
                raiseRefused(name + ": слово — ровно шесть шестнадцатеричных цифр, а не «" +
                             value.cast<std::string>() + "».");
        } else if (isInteger(value)) {
            const long long w = PyLong_AsLongLong(py::int_(py::reinterpret_borrow<py::object>(value)).ptr());
            if (PyErr_Occurred())
                PyErr_Clear();
            else if (w >= 0 && w <= 0xFFFFFF)
                word = static_cast<chip::RegisterWord>(w);
            if (!word)
                raiseRefused(name + ": слово " + std::string(py::str(value)) +
                             " — нужно число от 0 до 0xFFFFFF.");
        } else {
            throw py::type_error("registers: a word is an int (0x20003C) or six hex digits (\"20003C\")");
        }
        if (std::string error = rows.add(*address, *word); !error.empty()) raiseRefused(error);
    }
    return rows;
}

/// The message of a verify that found differences, one line per register.
std::string mismatchMessage(const std::vector<ops::Mismatch>& mismatches) {
    std::string text = "Проверка нашла расхождений: " + std::to_string(mismatches.size()) + ".";
    for (const ops::Mismatch& m : mismatches) {
        text += "\nПрофиль " + twoDigits(m.profile) + ", " + ops::registerName(m.address) + ": в файле " +
                ops::wordText(m.expected) + ", считано " + ops::wordText(m.actual) + ".";
    }
    return text;
}

ops::ParsedFile parseSource(const py::object& source) {
    if (py::isinstance<py::dict>(source)) {
        // One validator for files and dicts: the dict goes through the same JSON parser as a file.
        const std::string json = py::module_::import("json")
                                     .attr("dumps")(source, py::arg("ensure_ascii") = false)
                                     .cast<std::string>();
        return ops::parseProfileFile(json);
    }
    if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        const std::string path = py::str(py::module_::import("os").attr("fsdecode")(source));
        py::gil_scoped_release release;
        return ops::loadProfileFile(std::filesystem::u8path(path));
    }
    throw py::type_error("apply: expected a path or a dict holding a profile file");
}

py::dict apply(Board& board, const py::object& source, bool verify) {
    const ops::ParsedFile parsed = parseSource(source);
    if (!parsed.ok()) raiseRefused(parsed.error);
    ops::ApplyResult result;
    Board::Result r = board.exchange([&](ops::Operations& o) {
        result = ops::apply(*parsed.file, o, {verify, {}});
        return result.outcome;
    });
    // How far the whole file got, not only its last request: the packets that reached the board of all
    // the file consists of (each profile's write-profile word and words, and with verify the two
    // selection words of each read-back).
    r.outcome.sent = result.packets;
    r.outcome.total = 0;
    for (const ops::ProfileEntry& e : parsed.file->profiles)
        r.outcome.total += 1 + static_cast<int>(ops::expectedWords(e).size()) + (verify ? 2 : 0);
    raiseFor(r.outcome, r.messages);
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

py::object dump(Board& board, const py::object& profiles, const py::object& trig) {
    const std::vector<int> numbers = profileList(profiles);
    const int trigger = triggerCode(trig);
    ops::DumpResult result;
    board.run([&](ops::Operations& o) {
        result = ops::dump(numbers, o, trigger);
        return result.outcome;
    });
    return py::module_::import("json").attr("loads")(ops::serializeProfileFile(result.file));
}

std::vector<chip::RegisterWord> read(Board& board, const py::object& profile, const py::object& trig) {
    const int p = profileArgument(profile);
    const int trigger = triggerCode(trig);
    std::vector<chip::RegisterWord> words;
    board.run([&](ops::Operations& o) {
        return o.readProfile(p, trigger, [&](std::uint8_t, const std::array<std::uint8_t, 3>& b) {
            words.push_back(wordOf(b));
        });
    });
    return words;
}

void writeRegs(Board& board, const py::object& profile, const py::object& registers, const py::object& trig) {
    const int p = profileArgument(profile);
    const int trigger = triggerCode(trig);
    const std::vector<chip::RegisterWord> words = registerRows(registers).inWriteOrder();
    board.run([&](ops::Operations& o) { return o.writeRegisters(p, trigger, words); });
}

constexpr const char* kBoardDoc = R"(The board: device 0 of the USBXpress library (libSiUSBXp.so, loaded on
the first request), or with simulate=True a simulated board.

Every request opens the device, sends its packets and closes it, as the window does; apply() and
dump() keep one connection for the whole batch. A request runs whole under the board's own lock with
the GIL released: threads may share a board, and the packets of two requests never interleave.
After BoardError the board makes no further library call until reopen(). Usable as a context
manager, which closes it at the end.)";

}  // namespace

void defineBoard(py::module_& m) {
    py::class_<Board>(m, "Board", kBoardDoc)
        .def(py::init<bool, py::object>(), py::arg("simulate") = false, py::arg("trace") = py::none())
        .def(
            "write",
            [](Board& b, const Plan& plan, const py::object& profile) {
                const Plan sent = profile.is_none() ? plan : withProfile(plan, profile);
                b.run([&](ops::Operations& o) { return o.writeData(sent.press); });
            },
            py::arg("plan"), py::arg("profile") = py::none(),
            "\"Записать данные\": sends the plan's packets, into `profile` (0..31, or \"05\") if given, else "
            "into "
            "the plan's own profile.")
        .def(
            "activate",
            [](Board& b, const py::object& profile) {
                const int p = profileNumber(ops::ListId::ActProfile, profile);
                b.run([&](ops::Operations& o) { return o.activateProfile(p); });
            },
            py::arg("profile"),
            "\"Включить профиль\": makes profile 0..31 (or \"05\") the one the chip runs.")
        .def(
            "power", [](Board& b, bool on) { b.run([&](ops::Operations& o) { return o.power(on); }); },
            py::arg("on"), "Switches the PLL chip's power on or off.")
        .def(
            "external",
            [](Board& b, bool on) { b.run([&](ops::Operations& o) { return o.externalControl(on); }); },
            py::arg("on"),
            "\"Внеш.\": on hands the chip to external DIRECT control; off sends nothing, as in the window.")
        .def("read", &read, py::arg("profile"), py::kw_only(), py::arg("trig") = py::none(),
             "\"Считать профиль\": the twelve register words of a profile (registers 0x0..0xA, 0xC, in that "
             "order). The profile becomes the write and the active profile.")
        .def("write_regs", &writeRegs, py::arg("profile"), py::arg("registers"), py::kw_only(),
             py::arg("trig") = py::none(),
             "\"Записать профиль\": the write-profile word, then raw words in the window's map order. "
             "registers: {0x2: 0x20003C, \"R04\": \"400000\", ...}; each word's first hex digit is its "
             "address.")
        .def("apply", &apply, py::arg("source"), py::arg("verify") = true,
             "Writes every profile of a profile file (a path, or the file's contents as a dict) over one "
             "connection; with verify, reads each back and raises VerifyMismatch listing the registers that "
             "differ. The file is checked whole first: a bad one raises InputRefused and sends nothing. "
             "Returns "
             "{\"profiles\": [...], \"packets\": n, \"verified\": bool}.")
        .def("dump", &dump, py::arg("profiles") = py::module_::import("builtins").attr("range")(32),
             py::kw_only(), py::arg("trig") = py::none(),
             "Reads profiles (numbers, or a list text such as \"0-31\") over one connection into the "
             "structure "
             "a profile file holds, ready for json.dump() or apply().")
        .def("reopen", &Board::reopen, "A fresh link to the board: after BoardError, or after close().")
        .def("close", &Board::close, "Releases the device; requests then raise BoardError until reopen().")
        .def_property_readonly("closed", &Board::closed, "True after close(), until reopen().")
        .def_property_readonly("simulated", &Board::simulated, "True for the simulated board.")
        .def_property(
            "trace", &Board::trace, &Board::setTrace,
            "Where the simulated board's TX/RX lines go: None, True (sys.stderr), a callable taking one "
            "line, or an object with write().")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Board& b, const py::args&) { b.close(); });
}

}  // namespace pyface
