// pll5712: the board and the chip's plans for Python bench scripts, over the same operations layer
// as the window and pll-ctl. This file only translates: Python values in, Python objects and
// exceptions out; every packet, refusal and message comes from below.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <optional>

#include "ops/profile_file.h"
#include "ops/request.h"
#include "py_board.h"
#include "py_errors.h"
#include "py_request.h"

namespace py = pybind11;
using pyface::Board;
using pyface::Plan;

namespace {

constexpr const char* kModuleDoc = R"(Control of the 5712ВЧ6Р PLL synthesizer's evaluation board from Python.

plan() computes what "Записать данные" would send for the window's inputs, without a board;
Board sends it, and every other request the window and pll-ctl make. The same inputs, defaults,
list items, refusals and packets as pll-ctl; errors are exceptions (see Error) with the window's
Russian messages.

    import pll5712
    with pll5712.Board(simulate=True) as board:
        board.write(pll5712.plan(fout=2450.7), profile=3)
        board.activate(3)
)";

py::list packetList(const std::vector<chip::PacketBytes>& packets) {
    py::list out;
    for (const chip::PacketBytes& p : packets)
        out.append(py::bytes(reinterpret_cast<const char*>(p.bytes.data()), p.count));
    return out;
}

py::object optionalProfile(int profile) {
    return profile < 0 ? py::object(py::none()) : py::object(py::int_(profile));
}

std::string_view boxKey(chip::Box box) {
    switch (box) {
        case chip::Box::Fref:
            return "fref";
        case chip::Box::Fpd:
            return "fpd";
        case chip::Box::Fout:
            return "fout";
        case chip::Box::Dev:
            return "dev";
        case chip::Box::Step:
            return "step";
        case chip::Box::Time:
            return "time";
    }
    return "fout";
}

/// The request's inputs by key, as texts: the window's items for lists, the texts as given for numbers.
py::dict inputsOf(const Plan& plan) {
    py::dict out;
    out["mode"] = std::string(ops::modeName(plan.request.mode));
    const chip::WriteDataInputs& in = plan.request.inputs;
    const std::pair<const char*, const std::string*> fields[] = {
        {"fref", &in.fref},     {"fpd", &in.fpd},   {"fout", &in.fout},
        {"dsm", &in.dsm},       {"icp", &in.icp},   {"pdp", &in.pdp},
        {"out", &in.out},       {"trig", &in.trig}, {"profile", &in.recProfile},
        {"dev", &in.dev},       {"step", &in.step}, {"time", &in.time},
        {"repeat", &in.repeat}, {"dir", &in.dir}};
    for (const auto& [key, text] : fields) out[key] = *text;
    return out;
}

std::string planRepr(const Plan& p) {
    const ops::PlanReport& r = p.report;
    std::string s = "<pll5712.Plan " + std::string(ops::modeName(r.mode)) +
                    " fout=" + std::string(py::str(py::float_(r.foutActualMHz))) + " MHz (error " +
                    std::string(py::str(py::float_(r.foutErrorHz))) + " Hz)";
    if (r.direct) {
        s += " divider=" + std::to_string(r.direct->divider);
    } else {
        s += " R=" + std::to_string(r.R) + " N=" + std::to_string(r.N) + " FRAC=" + std::to_string(r.frac) +
             " profile=" + std::to_string(r.profile);
    }
    return s + ">";
}

/// A mapping {address or "R0x": word or "XXXXXX"} as the raw words of one profile.
std::map<std::uint8_t, chip::RegisterWord> registerWords(const py::handle& registers) {
    if (!py::isinstance<py::dict>(registers) && !py::hasattr(registers, "items"))
        throw py::type_error("registers: expected a mapping {address: word}");
    std::map<std::uint8_t, chip::RegisterWord> out;
    for (py::handle item : registers.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        const py::handle key = pair[0], value = pair[1];
        std::optional<std::uint8_t> address;
        if (py::isinstance<py::str>(key)) {
            address = ops::parseRegisterName(key.cast<std::string>());
            if (!address)
                pyface::raiseRefused("Неизвестный регистр «" + key.cast<std::string>() +
                                     "»: нужны R00..R0A, R0C.");
        } else if (!py::isinstance<py::bool_>(key) && PyIndex_Check(key.ptr())) {
            const long long a = key.cast<long long>();
            if (a >= 0 && a <= 0xF) address = static_cast<std::uint8_t>(a);
            if (!address || !ops::parseRegisterName(ops::registerName(*address)))
                pyface::raiseRefused("Неизвестный регистр " + std::to_string(a) +
                                     ": нужны адреса 0x0..0xA, 0xC.");
        } else {
            throw py::type_error("registers: a key is a register address (int) or its name (\"R02\")");
        }
        std::optional<chip::RegisterWord> word;
        if (py::isinstance<py::str>(value)) {
            word = ops::parseWordText(value.cast<std::string>());
            if (!word)
                pyface::raiseRefused(ops::registerName(*address) + ": слово «" + value.cast<std::string>() +
                                     "» — нужно ровно шесть шестнадцатеричных цифр.");
        } else if (!py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr())) {
            const py::int_ n = py::reinterpret_borrow<py::object>(value);
            if (PyObject_RichCompareBool(n.ptr(), py::int_(0).ptr(), Py_LT) == 1 ||
                PyObject_RichCompareBool(n.ptr(), py::int_(0xFFFFFF).ptr(), Py_GT) == 1)
                pyface::raiseRefused(ops::registerName(*address) + ": слово " +
                                     std::string(py::str(py::handle(n))) +
                                     " — нужно число от 0 до 0xFFFFFF (24 бита).");
            word = n.cast<chip::RegisterWord>();
        } else {
            throw py::type_error("registers: a word is an int (0x20003C) or six hex digits (\"20003C\")");
        }
        if (out.count(*address)) pyface::raiseRefused(ops::registerName(*address) + " указан дважды.");
        out[*address] = *word;
    }
    return out;
}

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string mismatchMessage(const std::vector<ops::Mismatch>& mismatches) {
    std::string text = "Проверка: прочитано не то, что записано (" + std::to_string(mismatches.size()) + "):";
    for (const ops::Mismatch& m : mismatches) {
        text += "\nпрофиль " + twoDigits(m.profile) + ", " + ops::registerName(m.address) + ": записано " +
                ops::wordText(m.expected) + ", прочитано " + ops::wordText(m.actual);
    }
    return text;
}

/// Raises for a batch that stopped, counting the packets of the whole batch.
void raiseForBatch(ops::Outcome outcome, int packets, const std::vector<std::string>& messages) {
    outcome.sent = packets;
    pyface::raiseFor(outcome, messages);
}

py::dict applyFile(Board& board, const py::object& source, bool verify) {
    ops::ParsedFile parsed;
    if (py::isinstance<py::dict>(source)) {
        // One validator for files and dicts: the dict goes through the same JSON parser.
        const std::string json = py::module_::import("json")
                                     .attr("dumps")(source, py::arg("ensure_ascii") = false)
                                     .cast<std::string>();
        parsed = ops::parseProfileFile(json);
    } else if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        const std::string path = py::module_::import("os").attr("fsdecode")(source).cast<std::string>();
        py::gil_scoped_release release;
        parsed = ops::loadProfileFile(std::filesystem::u8path(path));
    } else {
        throw py::type_error("apply: expected a path or a dict holding a profile file");
    }
    if (!parsed.ok()) pyface::raiseRefused(parsed.error);

    ops::ApplyResult result;
    const Board::Result r = board.exchange([&](ops::Operations& o) {
        result = ops::apply(*parsed.file, o, {verify, {}});
        return result.outcome;
    });
    raiseForBatch(r.outcome, result.packets, r.messages);
    if (!result.mismatches.empty()) {
        std::vector<pyface::Difference> differences;
        for (const ops::Mismatch& m : result.mismatches)
            differences.push_back({m.profile, m.address, m.expected, m.actual});
        pyface::raiseVerifyMismatch(mismatchMessage(result.mismatches), differences, result.packets);
    }
    py::dict out;
    py::list profiles;
    for (const ops::ProfileEntry& e : parsed.file->profiles) profiles.append(e.profile);
    out["profiles"] = profiles;
    out["packets"] = result.packets;
    out["verified"] = result.verified;
    return out;
}

py::object dumpProfiles(Board& board, const py::iterable& profiles, const py::object& trig) {
    std::vector<int> numbers;
    for (py::handle p : profiles) numbers.push_back(pyface::profileNumber(ops::ListId::RecProfile, p));
    const int trigger = pyface::triggerCode(trig);
    ops::DumpResult result;
    board.run([&](ops::Operations& o) {
        result = ops::dump(numbers, o, trigger);
        return result.outcome;
    });
    return py::module_::import("json").attr("loads")(ops::serializeProfileFile(result.file));
}

}  // namespace

PYBIND11_MODULE(pll5712, m) {
    m.doc() = kModuleDoc;
    pyface::defineErrors(m);

    py::class_<ops::SweepReport>(m, "Sweep",
                                 "The sweep an LFM press programs, as the registers really give it.")
        .def_readonly("step_khz_requested", &ops::SweepReport::stepKHzRequested)
        .def_readonly("step_khz", &ops::SweepReport::stepKHz, "frequency step the step word gives, kHz")
        .def_readonly("deviation_mhz_requested", &ops::SweepReport::deviationMHzRequested)
        .def_readonly("deviation_mhz", &ops::SweepReport::deviationMHz, "steps x step, MHz")
        .def_readonly("duration_us_requested", &ops::SweepReport::durationUsRequested)
        .def_readonly("duration_us", &ops::SweepReport::durationUs, "steps x dwell, microseconds")
        .def_readonly("step_word", &ops::SweepReport::stepWord)
        .def_readonly("steps", &ops::SweepReport::steps)
        .def_readonly("dwell_cycles", &ops::SweepReport::dwellCycles, "PFD cycles per step")
        .def_readonly("dwell_us", &ops::SweepReport::dwellUs)
        .def_readonly("repeat", &ops::SweepReport::repeat)
        .def_readonly("down", &ops::SweepReport::down);

    py::class_<ops::DirectReport>(m, "Direct", "The pins a DIRECT press sets.")
        .def_readonly("ref_div_code", &ops::DirectReport::refDivCode,
                      "the reference is divided by 2**ref_div_code")
        .def_readonly("fpd_mhz", &ops::DirectReport::fpdMHz)
        .def_readonly("divider", &ops::DirectReport::divider, "NDirect, pins INT8..INT0");

    py::class_<Plan>(m, "Plan",
                     "One press of \"Записать данные\", computed: made by plan(), sent by Board.write().")
        .def_property_readonly("mode",
                               [](const Plan& p) { return std::string(ops::modeName(p.report.mode)); })
        .def_property_readonly(
            "profile", [](const Plan& p) { return optionalProfile(p.report.profile); },
            "the profile the words go to; None in DIRECT mode, which writes no profile")
        .def_property_readonly(
            "trigger", [](const Plan& p) { return p.report.trigger; },
            "ExtTrigger of the write-profile word (1: external start)")
        .def_property_readonly(
            "fref", [](const Plan& p) { return p.report.frefMHz; }, "reference, MHz")
        .def_property_readonly("fpd_requested", [](const Plan& p) { return p.report.fpdRequestedMHz; })
        .def_property_readonly(
            "R", [](const Plan& p) { return p.report.R; }, "reference divider")
        .def_property_readonly(
            "fpd", [](const Plan& p) { return p.report.fpdMHz; }, "actual PFD frequency Fref / R, MHz")
        .def_property_readonly(
            "N", [](const Plan& p) { return p.report.N; }, "integer divider")
        .def_property_readonly(
            "frac", [](const Plan& p) { return p.report.frac; }, "fractional word, 0..65535")
        .def_property_readonly(
            "prescaler_code", [](const Plan& p) { return p.report.prescalerCode; }, "prescaler band, 0..2")
        .def_property_readonly("low_band", [](const Plan& p) { return p.report.lowBand != 0; })
        .def_property_readonly("fout_requested", [](const Plan& p) { return p.report.foutRequestedMHz; })
        .def_property_readonly(
            "fout", [](const Plan& p) { return p.report.foutActualMHz; },
            "the output frequency the chip really makes, MHz")
        .def_property_readonly(
            "error_hz", [](const Plan& p) { return p.report.foutErrorHz; },
            "actual minus requested output frequency, Hz")
        .def_property_readonly(
            "sweep", [](const Plan& p) { return p.report.sweep; }, "LFM mode only, else None")
        .def_property_readonly(
            "direct", [](const Plan& p) { return p.report.direct; }, "DIRECT mode only, else None")
        .def_property_readonly(
            "words",
            [](const Plan& p) {
                std::vector<chip::RegisterWord> words;
                for (const ops::ReportWord& w : p.report.words) words.push_back(w.word);
                return words;
            },
            "the 24-bit register words in the order they are sent (none in DIRECT mode)")
        .def_property_readonly(
            "packets", [](const Plan& p) { return packetList(p.report.packets); },
            "each packet's leading bytes, in the order they are sent")
        .def_property_readonly(
            "texts",
            [](const Plan& p) {
                py::dict out;
                for (const chip::TextWrite& t : p.report.texts) out[py::str(boxKey(t.box))] = t.text;
                return out;
            },
            "the texts the window's boxes would show after the press, by input key")
        .def_property_readonly("inputs", &inputsOf, "the request's inputs as texts, list items resolved")
        .def("__repr__", &planRepr);

    m.def(
        "plan",
        [](py::object fout, py::object fref, py::object fpd, py::object mode, py::object dsm, py::object icp,
           py::object pdp, py::object out, py::object trig, py::object profile, py::object dev,
           py::object step, py::object time, py::object repeat, py::object dir) {
            return pyface::makePlan({{"mode", mode},
                                     {"fref", fref},
                                     {"fpd", fpd},
                                     {"fout", fout},
                                     {"dsm", dsm},
                                     {"icp", icp},
                                     {"pdp", pdp},
                                     {"out", out},
                                     {"trig", trig},
                                     {"profile", profile},
                                     {"dev", dev},
                                     {"step", step},
                                     {"time", time},
                                     {"repeat", repeat},
                                     {"dir", dir}});
        },
        py::arg("fout") = py::none(), py::arg("fref") = py::none(), py::arg("fpd") = py::none(),
        py::arg("mode") = py::none(), py::kw_only(), py::arg("dsm") = py::none(), py::arg("icp") = py::none(),
        py::arg("pdp") = py::none(), py::arg("out") = py::none(), py::arg("trig") = py::none(),
        py::arg("profile") = py::none(), py::arg("dev") = py::none(), py::arg("step") = py::none(),
        py::arg("time") = py::none(), py::arg("repeat") = py::none(), py::arg("dir") = py::none(),
        R"(Computes one press of "Записать данные"; sends nothing.

Inputs left out (or None) keep the window's initial texts: fout 3600, fref 50, fpd 25, mode "fixed",
profile 0, dev 10, step 500, time 50 and the lists' initial items. Numbers are MHz (step kHz, time
microseconds) as int, float, or text cleaned as the window cleans it ("2 450,7" is 2450.7). Lists take
an item's text or its position from 0. Raises InputRefused with pll-ctl's message when an input has
no defined result.)");

    m.def(
        "list_items",
        [](const std::string& key) {
            const ops::InputKey* k = ops::findInputKey(key);
            if (!k || k->kind != ops::InputKind::List) throw py::key_error(key);
            const auto items = ops::listItems(k->list);
            return std::vector<std::string>(items.begin(), items.end());
        },
        py::arg("key"), "The items of a list input (\"dsm\", \"icp\", ...), in the window's order.");

    py::class_<Board>(m, "Board", R"(The board: device 0 of the USBXpress library, or a simulated board.

Each request opens the device, sends its packets and closes it, as the window does. A request runs
whole under the board's own lock with the GIL released: threads may share a board, and one
request's packets never interleave with another's.)")
        .def(py::init<bool, py::object>(), py::arg("simulate") = false, py::arg("trace") = py::none())
        .def(
            "write",
            [](Board& b, const Plan& plan, py::object profile) {
                const Plan sent = profile.is_none() ? plan : pyface::withProfile(plan, profile);
                b.run([&](ops::Operations& o) { return o.writeData(sent.press); });
            },
            py::arg("plan"), py::arg("profile") = py::none(),
            "Sends a plan's packets (\"Записать данные\"), into `profile` if given, else the plan's own.")
        .def(
            "activate",
            [](Board& b, py::object profile) {
                const int p = pyface::profileNumber(ops::ListId::ActProfile, profile);
                b.run([&](ops::Operations& o) { return o.activateProfile(p); });
            },
            py::arg("profile"), "Makes a profile (0..31) the one the chip runs (\"Включить профиль\").")
        .def(
            "power", [](Board& b, bool on) { b.run([&](ops::Operations& o) { return o.power(on); }); },
            py::arg("on"), "Switches the PLL chip's power on or off.")
        .def(
            "external",
            [](Board& b, bool on) { b.run([&](ops::Operations& o) { return o.externalControl(on); }); },
            py::arg("on"),
            "External DIRECT control (\"Внеш.\"): on sends the packet; off only opens and closes the device.")
        .def(
            "read",
            [](Board& b, py::object profile, py::object trig) {
                const int p = pyface::profileNumber(ops::ListId::RecProfile, profile);
                const int trigger = pyface::triggerCode(trig);
                std::vector<chip::RegisterWord> words;
                b.run([&](ops::Operations& o) {
                    return o.readProfile(p, trigger, [&](std::uint8_t, const std::array<std::uint8_t, 3>& w) {
                        words.push_back((chip::RegisterWord{w[0]} << 16) | (chip::RegisterWord{w[1]} << 8) |
                                        w[2]);
                    });
                });
                return words;
            },
            py::arg("profile"), py::kw_only(), py::arg("trig") = py::none(),
            "Reads a profile's twelve register words back (registers 0x0..0xA, 0xC in that order). The "
            "profile "
            "becomes the write and active profile, as with \"Считать профиль\".")
        .def(
            "write_regs",
            [](Board& b, py::object profile, py::object registers) {
                ops::ProfileEntry entry;
                entry.profile = pyface::profileNumber(ops::ListId::RecProfile, profile);
                entry.registers = registerWords(registers);
                ops::ProfileFile file{{entry}, {}};
                if (std::string error = ops::validateProfileFile(file); !error.empty())
                    pyface::raiseRefused(error);
                std::vector<chip::RegisterWord> words;
                for (const ops::ReportWord& w : ops::expectedWords(entry)) words.push_back(w.word);
                const int trigger = ops::entryTrigger(entry);
                b.run([&](ops::Operations& o) { return o.writeRegisters(entry.profile, trigger, words); });
            },
            py::arg("profile"), py::arg("registers"),
            "Writes raw register words into a profile: {0x2: 0x20003C, \"R04\": \"400000\", ...}.")
        .def("apply", &applyFile, py::arg("source"), py::arg("verify") = true,
             "Writes every profile of a profile file (a path, or the file's contents as a dict) over one "
             "connection; with verify, reads each back and raises VerifyMismatch for registers that differ.")
        .def("dump", &dumpProfiles, py::arg("profiles") = py::module_::import("builtins").attr("range")(32),
             py::kw_only(), py::arg("trig") = py::none(),
             "Reads profiles into the structure a profile file holds (json.load of the file).")
        .def("reopen", &Board::reopen, "A fresh link to the board, after BoardError or close().")
        .def("close", &Board::close, "Releases the device; requests raise BoardError until reopen().")
        .def_property_readonly("closed", &Board::closed)
        .def_property_readonly("simulated", &Board::simulated)
        .def_property("trace", &Board::trace, &Board::setTrace,
                      "Where the TX/RX lines of the simulated board go: None, True (sys.stderr), a callable "
                      "taking one line, or an object with write().")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Board& b, py::args) { b.close(); });
}
