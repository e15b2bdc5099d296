// Plan: one computed press, its figures under the names pll-ctl's JSON gives them.
#include <pybind11/stl.h>

#include "bindings.h"
#include "ops/request.h"
#include "py_args.h"
#include "py_errors.h"
#include "py_request.h"

namespace pyface {

namespace {

// A negative profile becomes None and zero or above becomes a Python int, so -1 gives None and 5
// gives 5.
py::object profileOrNone(int profile) {
    return profile < 0 ? py::object(py::none()) : py::object(py::int_(profile));
}

// Each packet gives only its first `count` bytes to Python. A packet whose count is 3 yields a
// 3-byte bytes object, whatever the size of the array behind it.
py::list packetBytes(const std::vector<chip::PacketBytes>& packets) {
    py::list out;
    for (const chip::PacketBytes& p : packets)
        out.append(py::bytes(reinterpret_cast<const char*>(p.bytes.data()), p.count));
    return out;
}

// The texts come back under the same keys the plan() keywords use. `mode` is taken from
// request.mode through modeName, and `profile` comes from recProfile. This dict is also the pickle
// state, so unpickling passes exactly these key/text pairs to planFromTexts.
py::dict inputs(const Plan& p) {
    const chip::WriteDataInputs& in = p.request.inputs;
    // A fixed array instead of a map keeps the listed order, and py::dict keeps insertion order.
    // The resulting dict's keys therefore read mode, fref, fpd, fout and so on, in this order.
    const std::pair<const char*, std::string> fields[] = {
        {"mode", std::string(ops::modeName(p.request.mode))},
        {"fref", in.fref},
        {"fpd", in.fpd},
        {"fout", in.fout},
        {"dsm", in.dsm},
        {"icp", in.icp},
        {"pdp", in.pdp},
        {"out", in.out},
        {"trig", in.trig},
        {"profile", in.recProfile},
        {"dev", in.dev},
        {"step", in.step},
        {"time", in.time},
        {"repeat", in.repeat},
        {"dir", in.dir}};
    py::dict out;
    // Each std::string value turns into a Python str when stored in the dict.
    for (const auto& [key, text] : fields) out[key] = text;
    return out;
}

/// The plan as pll-ctl --json prints it under "plan": the same fields, from the same list.
py::dict toDict(const Plan& p) {
    // planKey reads this same dict, so the keys and values produced here also decide plan equality
    // and hashing.
    return toPython(ops::planReportFields(p.report));
}

// A DIRECT plan shows only its divider, and every other plan shows R, N, FRAC and profile. A fixed
// plan therefore reads like "<pll5712.Plan fixed fout 3600.0 MHz (0.0 Hz) R … N … FRAC … profile
// 0>".
std::string repr(const Plan& p) {
    const ops::PlanReport& r = p.report;
    // Python's float repr gives the shortest text that reads back to the same double. 2450.7
    // prints as "2450.7", where std::to_string would give "2450.700000".
    auto num = [](double v) { return std::string(py::repr(py::float_(v))); };
    std::string s = "<pll5712.Plan " + std::string(ops::modeName(r.mode)) + " fout " + num(r.foutActualMHz) +
                    " MHz (" + num(r.foutErrorHz) + " Hz)";
    // The direct report is only present in DIRECT mode, so its presence alone picks the branch.
    if (r.direct) {
        s += " divider " + std::to_string(r.direct->divider);
    } else {
        s += " R " + std::to_string(r.R) + " N " + std::to_string(r.N) + " FRAC " + std::to_string(r.frac) +
             " profile " + std::to_string(r.profile);
    }
    return s + ">";
}

// The docstring attached to plan() as the last argument of its m.def call below.
constexpr const char* kPlanDoc = R"(Computes one press of "Записать данные"; sends nothing.

fout is the output frequency in MHz; every other input is keyword-only. Inputs left out (or None)
keep the window's initial texts: fout 3600 MHz, fref 50 MHz, fpd 25 MHz, mode "fixed", profile 0,
dev 10 MHz, step 500 kHz, time 50 µs, and the lists' initial items (list_items() names them).
A number is an int or a float above zero, or a plain decimal text ("2 450,7" or "2450.7": digits,
blanks between them, one "," or "."); anything else, zero or an empty text included, raises
InputRefused naming the keyword. A list takes an item's text, or its position from 0 (as int or
str); trig and repeat, whose items say yes or no, take True or False instead of an int position
(trig=True: "Внешний запуск"; repeat=True: "Повторять"). profile is 0..31 as int or text ("05").
Raises InputRefused with pll-ctl's message when an input has no defined result.)";

/// What a plan is, as one text: the figures and packets pll-ctl's JSON gives, without the texts the boxes
/// would show. Plans of inputs written differently ("2450.7", 2450.7, "2 450,7") are the same plan.
py::str planKey(const Plan& p) {
    // The key is built from toDict's figures, so every field pll-ctl's JSON gives takes part
    // except the display texts removed next.
    py::dict figures = toDict(p);
    // Dropping "texts" makes two plans whose figures match compare equal, even if their boxes
    // would show differently written inputs.
    PyDict_DelItemString(figures.ptr(), "texts");
    // sort_keys makes the text independent of insertion order, so equal figures always dump to the
    // same string.
    return py::module_::import("json").attr("dumps")(figures, py::arg("sort_keys") = true);
}

/// A plan made again from its resolved inputs (for unpickling): the same press.
Plan planFromInputs(const py::dict& given) {
    // Keys and values both go through py::str. A state value that is not text, such as an int,
    // arrives at planFromTexts as its str form.
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto item : given) texts.emplace_back(py::str(item.first), py::str(item.second));
    return planFromTexts(texts);
}

}  // namespace

// Registers the Sweep, Direct and Plan classes, the plan() and list_items() functions, and six
// item constants on module m.
void definePlan(py::module_& m) {
    using S = ops::SweepReport;
    // All Sweep fields are read-only from Python. Each *_requested field sits next to the value
    // the registers actually produce, so the rounding is visible as their difference.
    py::class_<S>(m, "Sweep", "The sweep an LFM press programs, as the registers really give it.")
        .def_readonly("step_khz_requested", &S::stepKHzRequested, "the step asked for, kHz")
        .def_readonly("step_khz", &S::stepKHz, "the step the step word gives, kHz")
        .def_readonly("deviation_mhz_requested", &S::deviationMHzRequested, "the deviation asked for, MHz")
        .def_readonly("deviation_mhz", &S::deviationMHz, "steps x step, MHz")
        .def_readonly("duration_us_requested", &S::durationUsRequested,
                      "the duration asked for, microseconds")
        .def_readonly("duration_us", &S::durationUs, "steps x dwell, microseconds")
        .def_readonly("step_word", &S::stepWord, "SweepStepWord, 20 bits")
        .def_readonly("steps", &S::steps, "SweepSteps, 0..4095")
        .def_readonly("dwell_cycles", &S::dwellCycles, "PFD cycles per step")
        .def_readonly("dwell_us", &S::dwellUs, "one step's dwell, microseconds")
        .def_readonly("repeat", &S::repeat, "the sweep repeats")
        .def_readonly("down", &S::down, "the sweep runs down in frequency")
        .def("__repr__", [](const S& s) {
            // The repr is built from sweepFields, the same list used for the JSON, so repr and
            // JSON show the same names.
            return "<pll5712.Sweep " + std::string(py::repr(toPython(ops::sweepFields(s)))) + ">";
        });

    using D = ops::DirectReport;
    py::class_<D>(m, "Direct", "The pins a DIRECT press sets.")
        .def_readonly("ref_div_code", &D::refDivCode, "the reference is divided by 2**ref_div_code")
        .def_readonly("fpd_mhz", &D::fpdMHz, "the PFD frequency the pins give, MHz")
        .def_readonly("divider", &D::divider, "NDirect, pins INT8..INT0")
        .def("__repr__", [](const D& d) {
            return "<pll5712.Direct " + std::string(py::repr(toPython(ops::directFields(d)))) + ">";
        });

    // Takes a pointer to a PlanReport member and returns a getter for it. Since the lambda has no
    // declared return type, the getter returns a copy of the field, so sweep and direct hand
    // Python copies rather than references into the Plan.
    auto report = [](auto member) { return [member](const Plan& p) { return p.report.*member; }; };
    using R = ops::PlanReport;
    py::class_<Plan>(m, "Plan",
                     "One press of \"Записать данные\", computed by plan() and sent by Board.write().")
        .def_property_readonly(
            "mode", [](const Plan& p) { return std::string(ops::modeName(p.report.mode)); },
            "\"fixed\", \"lfm\" or \"direct\"")
        .def_property_readonly(
            "profile", [](const Plan& p) { return profileOrNone(p.report.profile); },
            "the profile the words go to; None in DIRECT mode, which writes no profile")
        .def_property_readonly("trigger", report(&R::trigger), "ExtTrigger of the write-profile word")
        .def_property_readonly("fref_mhz", report(&R::frefMHz), "reference frequency, MHz")
        .def_property_readonly("fpd_requested_mhz", report(&R::fpdRequestedMHz),
                               "PFD frequency asked for, MHz")
        .def_property_readonly("R", report(&R::R), "reference divider")
        .def_property_readonly("fpd_mhz", report(&R::fpdMHz), "the actual PFD frequency, Fref / R")
        .def_property_readonly("N", report(&R::N), "integer divider")
        .def_property_readonly("frac", report(&R::frac), "fractional word, 0..65535")
        .def_property_readonly("prescaler_code", report(&R::prescalerCode), "prescaler band, 0..2")
        .def_property_readonly(
            "low_band", [](const Plan& p) { return p.report.lowBand != 0; },
            "the LowBand bit of R08, set exactly when prescaler_code is 0")
        .def_property_readonly("fout_requested_mhz", report(&R::foutRequestedMHz),
                               "output frequency asked for, MHz")
        .def_property_readonly("fout_actual_mhz", report(&R::foutActualMHz),
                               "the output frequency the chip really makes")
        .def_property_readonly("fout_error_hz", report(&R::foutErrorHz), "actual minus requested, Hz")
        .def_property_readonly("sweep", report(&R::sweep), "Sweep in LFM mode, else None")
        .def_property_readonly("direct", report(&R::direct), "Direct in DIRECT mode, else None")
        .def_property_readonly(
            "words",
            [](const Plan& p) {
                // Only the register word of each report entry is kept; any other fields of
                // ReportWord are dropped.
                std::vector<chip::RegisterWord> words;
                for (const ops::ReportWord& w : p.report.words) words.push_back(w.word);
                return words;
            },
            "the 24-bit register words in the order they are sent (none in DIRECT mode)")
        .def_property_readonly(
            "packets", [](const Plan& p) { return packetBytes(p.report.packets); },
            "each packet's leading bytes (the rest keep what the board link's buffer holds)")
        .def_property_readonly(
            "texts", [](const Plan& p) { return toPython(*ops::planReportFields(p.report).find("texts")); },
            "what the window's boxes would show after the press")
        .def_property_readonly("inputs", &inputs,
                               "the request's inputs by key, as texts, list items resolved")
        .def("to_dict", &toDict, "The plan as pll-ctl --json prints it: the same keys and values.")
        .def("__repr__", &repr)
        .def(
            "__eq__",
            [](const Plan& a, const py::object& b) -> py::object {
                // Returning NotImplemented lets Python try the other operand and then fall back to
                // identity. So Plan == 5 is False instead of raising a cast error.
                if (!py::isinstance<Plan>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                // Equality compares planKey strings, and __hash__ hashes the same string. Plans
                // that compare equal therefore always hash equal, as sets and dicts require.
                return py::bool_(planKey(a).equal(planKey(b.cast<const Plan&>())));
            },
            py::is_operator())
        .def("__hash__", [](const Plan& p) { return py::hash(planKey(p)); })
        .def(py::pickle([](const Plan& p) { return inputs(p); },
                        [](const py::dict& state) { return planFromInputs(state); }));

    // Every parameter defaults to None; fout alone may be positional, and the rest follow
    // py::kw_only(). Each argument type converts its Python value when the call binds, and any
    // keyword not listed lands in `other`.
    m.def(
        "plan",
        [](const NumberArg& fout, const ModeArg& mode, const NumberArg& fref, const NumberArg& fpd,
           const ItemArg& dsm, const ItemArg& icp, const ItemArg& pdp, const ItemArg& out,
           const YesNoArg& trig, const OptionalProfileArg& profile, const NumberArg& dev,
           const NumberArg& step, const NumberArg& time, const YesNoArg& repeat, const ItemArg& dir,
           const py::kwargs& other) {
            // Without this check, **kwargs would silently swallow a misspelt keyword, and the plan
            // would quietly keep the initial text for that input.
            refuseUnknownKeywords("plan", other);
            // These keys match the ones inputs() returns, so a Plan's inputs fed back through
            // planFromInputs describe the same press.
            return makePlan({{"mode", mode.value},
                             {"fref", fref.value},
                             {"fpd", fpd.value},
                             {"fout", fout.value},
                             {"dsm", dsm.value},
                             {"icp", icp.value},
                             {"pdp", pdp.value},
                             {"out", out.value},
                             {"trig", trig.value},
                             {"profile", profile.value},
                             {"dev", dev.value},
                             {"step", step.value},
                             {"time", time.value},
                             {"repeat", repeat.value},
                             {"dir", dir.value}});
        },
        py::arg("fout") = py::none(), py::kw_only(), py::arg("mode") = py::none(),
        py::arg("fref") = py::none(), py::arg("fpd") = py::none(), py::arg("dsm") = py::none(),
        py::arg("icp") = py::none(), py::arg("pdp") = py::none(), py::arg("out") = py::none(),
        py::arg("trig") = py::none(), py::arg("profile") = py::none(), py::arg("dev") = py::none(),
        py::arg("step") = py::none(), py::arg("time") = py::none(), py::arg("repeat") = py::none(),
        py::arg("dir") = py::none(), kPlanDoc);

    // Looks up list-input items by key, for discovering what ItemArg inputs accept.
    m.def(
        "list_items",
        [](const py::object& key) -> py::object {
            // With no key, the result is the names of every list input, in the order inputKeys
            // gives them.
            if (key.is_none()) {
                py::list keys;
                for (const ops::InputKey& k : ops::inputKeys())
                    if (k.kind == ops::InputKind::List) keys.append(std::string(k.key));
                return keys;
            }
            // A key that is not a str gives nullptr here, so list_items(3) raises the same
            // KeyError as an unknown name.
            const ops::InputKey* k =
                py::isinstance<py::str>(key) ? ops::findInputKey(key.cast<std::string>()) : nullptr;
            // A known key that is not a list input, such as a number input, is also refused with
            // KeyError, carrying the key's repr.
            if (!k || k->kind != ops::InputKind::List) throw py::key_error(py::repr(key));
            const auto items = ops::listItems(k->list);
            // The items are copied into a vector of strings so that Python receives a plain list
            // of str.
            return py::cast(std::vector<std::string>(items.begin(), items.end()));
        },
        py::arg("key") = py::none(),
        "The items of a list input (\"dsm\", \"icp\", ...) in the window's order; without a key, the "
        "keys of the list inputs.");

    // The items of the two yes/no lists and of the direction list, by name.
    m.attr("TRIG_EXTERNAL") = ops::listItems(ops::ListId::Trig)[0];
    // The constants depend on item order in listItems. For Trig, item 0 is the external trigger
    // and item 1 is MCU, and plan()'s docstring maps trig=True to the external item.
    m.attr("TRIG_MCU") = ops::listItems(ops::ListId::Trig)[1];
    m.attr("REPEAT") = ops::listItems(ops::ListId::Repeat)[0];
    m.attr("ONE_SHOT") = ops::listItems(ops::ListId::Repeat)[1];
    // As with Trig and Repeat, the direction names rely on position: item 0 is UP and item 1 is
    // DOWN.
    m.attr("UP") = ops::listItems(ops::ListId::Dir)[0];
    m.attr("DOWN") = ops::listItems(ops::ListId::Dir)[1];
}

}  // namespace pyface
