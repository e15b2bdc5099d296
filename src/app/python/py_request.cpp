#include "py_request.h"

#include <charconv>
#include <cmath>

#include "chip/numeric_text.h"
#include "chip/register_words.h"
#include "ops/profile_file.h"
#include "py_errors.h"

namespace pyface {

namespace {

std::string inQuotes(std::string_view s) {
    return "«" + std::string(s) + "»";
}

/// The shortest positional digits that read back as `v`: never an exponent, which the window's
/// cleaning would turn into other digits (1e-07 into 107).
std::string positionalDigits(double v) {
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (ec != std::errc()) throw std::runtime_error("number too long to write out");
    return std::string(buffer, end);
}

bool isInteger(const py::handle& value) {
    return !py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr());
}

std::string typeName(const py::handle& value) {
    return py::str(py::type::handle_of(value).attr("__name__"));
}

}  // namespace

std::string inputText(const ops::InputKey& key, const py::handle& value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    const std::string name(key.key);
    switch (key.kind) {
        case ops::InputKind::Mode:
            break;
        case ops::InputKind::List:
            if (isInteger(value)) return py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
            throw py::type_error(name + ": expected an item's text (str) or its position (int), not " +
                                 typeName(value));
        case ops::InputKind::Number: {
            if (isInteger(value)) {
                const py::int_ n(py::reinterpret_borrow<py::object>(value));
                if (PyObject_RichCompareBool(n.ptr(), py::int_(0).ptr(), Py_LT) == 1)
                    raiseRefused("Значение " + inQuotes(key.label) + " не может быть отрицательным: " +
                                 std::string(py::str(py::handle(n))) + ".");
                return py::str(py::handle(n));
            }
            if (py::isinstance<py::bool_>(value) || !py::hasattr(value, "__float__")) break;
            const double v = py::float_(py::reinterpret_borrow<py::object>(value));
            if (!std::isfinite(v) || v < 0)
                raiseRefused("Значение " + inQuotes(key.label) +
                             " должно быть конечным неотрицательным числом, а не " +
                             std::string(py::str(py::float_(v))) + ".");
            return positionalDigits(v);
        }
    }
    throw py::type_error(name + ": expected " +
                         (key.kind == ops::InputKind::Mode ? "str" : "a number or str") + ", not " +
                         typeName(value));
}

Plan makePlan(const std::vector<std::pair<std::string, py::object>>& given) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [name, value] : given) {
        if (value.is_none()) continue;
        const ops::InputKey* key = ops::findInputKey(name);
        if (!key) throw py::type_error("unknown input " + name);
        texts.emplace_back(name, inputText(*key, value));
    }
    ops::RequestResult made = ops::makeRequest(texts);
    if (!made.ok()) raiseRefused(made.error);
    Plan plan{*made.request, {}, {}};
    plan.press = chip::PlanWriteData(plan.request.inputs, plan.request.mode, kDecimalSeparator);
    if (!plan.press.ok()) raiseRefused(plan.press.error);
    plan.report = ops::makePlanReport(plan.press, plan.request.mode);
    return plan;
}

Plan withProfile(const Plan& plan, const py::handle& profile) {
    const std::string text = listText(ops::ListId::RecProfile, profile);
    if (text == plan.request.inputs.recProfile) return plan;
    Plan other{plan.request, {}, {}};
    other.request.inputs.recProfile = text;
    other.press = chip::PlanWriteData(other.request.inputs, other.request.mode, kDecimalSeparator);
    if (!other.press.ok()) raiseRefused(other.press.error);
    other.report = ops::makePlanReport(other.press, other.request.mode);
    return other;
}

std::string listText(ops::ListId list, const py::handle& value) {
    std::string given;
    if (py::isinstance<py::str>(value)) {
        given = value.cast<std::string>();
    } else if (isInteger(value)) {
        given = py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
    } else {
        throw py::type_error(std::string(ops::listLabel(list)) +
                             ": expected an item's text (str) or its position (int), not " + typeName(value));
    }
    ops::Resolved r = ops::resolveListItem(list, given);
    if (!r.ok()) raiseRefused(r.error);
    return r.text;
}

int profileNumber(ops::ListId list, const py::handle& value) {
    // The profile lists' items are "00".."31", so an item's position is its number: a number in range
    // needs no look-up, anything else gets the list's own refusal.
    if (isInteger(value)) {
        const long long n = PyLong_AsLongLong(value.ptr());
        if (n >= 0 && n < static_cast<long long>(ops::listItems(list).size())) return static_cast<int>(n);
        PyErr_Clear();
    }
    return std::stoi(listText(list, value));
}

int profileArgument(const py::handle& value) {
    std::string text;
    if (isInteger(value)) {
        text = py::str(value);
    } else if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else {
        throw py::type_error("profile: expected an int or a str, not " + typeName(value));
    }
    const auto profile = chip::ParseProfileNumber(text);
    if (!profile) raiseRefused("Номер профиля " + inQuotes(text) + ": нужно целое число от 0 до 31.");
    return *profile;
}

std::vector<int> profileList(const py::handle& value) {
    std::string text;
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else {
        // Numbers go through the same list parser as a typed list, so the same profile twice or a
        // number outside 0..31 is refused the same way.
        for (py::handle item : py::reinterpret_borrow<py::iterable>(value)) {
            if (!isInteger(item)) throw py::type_error("profiles: expected ints, not " + typeName(item));
            text += (text.empty() ? "" : ",") + std::string(py::str(item));
        }
    }
    ops::ProfileList list = ops::parseProfileList(text);
    if (!list.ok()) raiseRefused(list.error);
    return list.profiles;
}

int triggerCode(const py::handle& value) {
    if (value.is_none()) return chip::kTriggerTable.codeFor(ops::defaultInputs().trig);
    return chip::kTriggerTable.codeFor(listText(ops::ListId::Trig, value));
}

}  // namespace pyface
