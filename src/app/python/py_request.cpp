/*
 * Turns Python arguments into the texts the operations layer takes, and turns those texts into
 * computed presses. Each value is first checked for its Python type, which raises TypeError, and
 * then written out as text. That text is checked by the same ops rules pll-ctl applies, and any
 * refusal is raised as InputRefused with the rule's own message. makePlan sends each keyword
 * through inputText (numberText or listText) and then through planFromTexts into
 * ops::computePress. withProfile reruns computePress on a copy of a request. The profile,
 * profile-list and trigger helpers share profileArgument and listText, and toPython turns reported
 * fields into Python values.
 */
#include "py_request.h"

#include <charconv>
#include <cmath>

#include "chip/register_words.h"
#include "ops/batch.h"
#include "py_args.h"
#include "py_errors.h"

namespace pyface {

namespace {

/// The shortest positional digits that read back as `v`: never an exponent, which the strict rule
/// refuses and the window's cleaning would turn into other digits (1e-07 into 107).
std::string positionalDigits(double v) {
    // The fixed form of the largest double runs to 309 digits, and that of the smallest subnormal
    // to about 325 characters, so 400 holds any finite value. With no precision given, to_chars
    // writes the shortest digits that read back exactly, so 1e-07 becomes "0.0000001".
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    // to_chars reports an error only when the buffer is too small.
    if (ec != std::errc()) throw std::runtime_error("number too long to write out");
    return std::string(buffer, end);
}

/// The two lists whose items say yes or no (the code 1 or 0 of their table): a bool picks the item,
/// and an int position is refused, as position 1 is the "no" of both.
const chip::CodeTable* yesNoTable(ops::ListId list) {
    if (list == ops::ListId::Trig) return &chip::kTriggerTable;
    if (list == ops::ListId::Repeat) return &chip::kRepeatTable;
    return nullptr;
}

// The list's items are scanned in order, and the first whose table code is 1 (yes) or 0 (no) is
// returned.
std::string yesNoItem(const chip::CodeTable& table, ops::ListId list, bool yes) {
    for (const std::string& item : ops::listItems(list)) {
        if (table.codeFor(item) == (yes ? 1 : 0)) return item;
    }
    throw std::logic_error("a yes/no list without its item");
}

// The branch order matters. A str is taken as it is. Ints come next, and isInteger excludes bool.
// Then any object with __float__ is accepted, except bool, which has __float__ as well.
std::string numberText(const ops::InputKey& key, const py::handle& value) {
    const std::string name(key.key);
    std::string text;
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else if (isInteger(value)) {
        const py::int_ n(py::reinterpret_borrow<py::object>(value));
        // The comparison is made in Python, so an int too large for any C++ type is still checked
        // for sign.
        if (PyObject_RichCompareBool(n.ptr(), py::int_(0).ptr(), Py_LT) == 1)
            raiseRefused("Значение " + ops::inQuotes(key.label) +
                         " не может быть отрицательным: " + std::string(py::str(py::handle(n))) + ".");
        // The decimal digits of an int of any size are kept exactly, with no trip through double.
        text = py::str(py::handle(n));
    } else if (!py::isinstance<py::bool_>(value) && py::hasattr(value, "__float__")) {
        // Any object with __float__, such as decimal.Decimal, is converted to double here, so 2.5
        // gives the text "2.5".
        const double v = py::float_(py::reinterpret_borrow<py::object>(value));
        if (!std::isfinite(v) || v < 0)
            raiseRefused("Значение " + ops::inQuotes(key.label) +
                         " должно быть конечным неотрицательным числом, а не " +
                         std::string(py::str(py::float_(v))) + ".");
        // -0.0 is a zero like any other, refused as the text "0" is.
        text = v == 0 ? "0" : positionalDigits(v);
    } else {
        throw py::type_error(name + ": expected a number (int, float) or a number's text (str), not " +
                             typeName(value));
    }
    // Every path, str included, ends in the strict rule, which also refuses zero and empty text.
    if (std::string refusal = ops::strictNumberRefusal(name, key, text); !refusal.empty())
        raiseRefused(refusal);
    return text;
}

}  // namespace

std::string inputText(const ops::InputKey& key, const py::handle& value) {
    switch (key.kind) {
        case ops::InputKind::Mode:
            if (py::isinstance<py::str>(value)) return value.cast<std::string>();
            throw py::type_error("mode: expected \"fixed\", \"lfm\" or \"direct\", not " + typeName(value));
        case ops::InputKind::List:
            // A profile by the one profile rule (« 5», 5); anything it refuses goes to the list, whose
            // refusal is the one pll-ctl and profile files give for the same text.
            if (key.list == ops::ListId::RecProfile) {
                // Bool is tested first because it is an int subclass in Python and would otherwise
                // pass as a profile number.
                if (py::isinstance<py::bool_>(value) ||
                    (!py::isinstance<py::str>(value) && !isInteger(value)))
                    throw py::type_error("profile: expected an int or a str, not " + typeName(value));
                const std::string text = py::str(value);
                if (const ops::ProfileArgument p = ops::parseProfileArgument(text); p.ok())
                    return ops::twoDigits(*p.profile);
                // Text the profile rule refuses is passed on unchanged, so that the list's
                // resolution gives the refusal.
                return text;
            }
            return listText(key.list, value, key.key);
        case ops::InputKind::Number:
            return numberText(key, value);
    }
    // This line is reached only for a kind outside the enum.
    throw std::logic_error("an input of no kind");
}

Plan makePlan(const std::vector<std::pair<std::string, py::object>>& given) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [name, value] : given) {
        // A null or None value is skipped, so that key keeps its initial text. Order is kept, and
        // each input raises before any press is computed.
        if (!value || value.is_none()) continue;
        const ops::InputKey* key = ops::findInputKey(name);
        if (!key) throw py::type_error("unknown input " + name);
        texts.emplace_back(name, inputText(*key, value));
    }
    return planFromTexts(texts);
}

Plan planFromTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
    ops::Press press = ops::computePress(texts);
    // The request is dereferenced only after ok() has confirmed that the press was computed.
    if (!press.ok()) raiseRefused(press.error);
    return Plan{*press.request, std::move(press.plan), std::move(press.report)};
}

Plan withProfile(const Plan& plan, const py::handle& profile) {
    const std::string text = ops::twoDigits(profileArgument(profile));
    // The same profile text returns a copy of the plan without computing the press again.
    if (text == plan.request.inputs.recProfile) return plan;
    ops::WriteDataRequest request = plan.request;
    request.inputs.recProfile = text;
    ops::Press press = ops::computePress(request);
    if (!press.ok()) raiseRefused(press.error);
    return Plan{std::move(request), std::move(press.plan), std::move(press.report)};
}

std::string listText(ops::ListId list, const py::handle& value, std::string_view name) {
    const std::string label(name);
    const chip::CodeTable* yesNo = yesNoTable(list);
    std::string given;
    if (py::isinstance<py::str>(value)) {
        given = value.cast<std::string>();
    } else if (yesNo && py::isinstance<py::bool_>(value)) {
        return yesNoItem(*yesNo, list, value.cast<bool>());
    } else if (yesNo && isInteger(value)) {
        throw py::type_error(label + ": expected True or False (or an item's text), not the position " +
                             std::string(py::str(value)) + ", which would read 1 as «" +
                             yesNoItem(*yesNo, list, false) + "»");
    } else if (!yesNo && isInteger(value)) {
        // Converting through py::int_ lets any object with __index__ become plain decimal text,
        // such as "3".
        given = py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
    } else {
        throw py::type_error(label + ": expected " +
                             (yesNo ? "True or False, or an item's text (str)"
                                    : "an item's text (str) or its position (int)") +
                             ", not " + typeName(value));
    }
    // resolveListItem decides whether the text is an item or a position, and gives the refusal
    // message.
    ops::Resolved r = ops::resolveListItem(list, given, name);
    if (!r.ok()) raiseRefused(r.error);
    return r.text;
}

int profileArgument(const py::handle& value) {
    std::string text;
    if (isInteger(value)) {
        // A profile in range needs no text: its digits pass the rule. Anything else is refused by it.
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        // For example, 7 returns at once. A value of 40, of -1, or one that overflows long long is
        // turned into text so the profile rule gives its own refusal.
        if (n >= 0 && n < 32 && overflow == 0) return static_cast<int>(n);
        // The conversion can leave a Python error pending when __index__ fails, and it must not
        // outlive this call.
        PyErr_Clear();
        text = py::str(value);
    } else if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
    } else {
        throw py::type_error("profile: expected an int or a str, not " + typeName(value));
    }
    const ops::ProfileArgument profile = ops::parseProfileArgument(text);
    if (!profile.ok()) raiseRefused(profile.error);
    return *profile.profile;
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
            // The numbers are joined into the same text a user would type, so [0, 3, 4] becomes
            // "0,3,4". An empty iterable gives empty text, and the list parser decides what that
            // means.
            text += (text.empty() ? "" : ",") + std::string(py::str(item));
        }
    }
    ops::ProfileList list = ops::parseProfileList(text);
    if (!list.ok()) raiseRefused(list.error);
    return list.profiles;
}

py::object toPython(const ops::Field& f) {
    switch (f.kind()) {
        case ops::Field::Kind::Null:
            return py::none();
        case ops::Field::Kind::Bool:
            return py::bool_(f.boolean());
        case ops::Field::Kind::Int:
            return py::int_(f.integer());
        case ops::Field::Kind::Real:
            return py::float_(f.real());
        case ops::Field::Kind::Text:
            return py::str(f.text());
        case ops::Field::Kind::List: {
            py::list list;
            for (const ops::Field& item : f.items()) list.append(toPython(item));
            return list;
        }
        case ops::Field::Kind::Object: {
            py::dict dict;
            // Names and items are paired by index, and dict insertion keeps the fields' order.
            for (std::size_t i = 0; i < f.items().size(); ++i)
                dict[py::str(f.names()[i])] = toPython(f.items()[i]);
            return dict;
        }
    }
    return py::none();
}

ops::ProfileTarget profileTarget(const py::handle& profile, const py::handle& trig) {
    // The Python spellings (an int profile, True for the external trigger) become the texts pll-ctl
    // takes; the rule itself is the operations layer's.
    const std::string profileText = std::to_string(profileArgument(profile));
    const std::string trigText =
        trig.is_none() ? ops::defaultInputs().trig : listText(ops::ListId::Trig, trig, "trig");
    ops::ProfileTarget target = ops::resolveProfileTarget(profileText, trigText);
    if (!target.ok()) raiseRefused(target.error);
    return target;
}

int triggerCode(const py::handle& value) {
    // The default trigger's code is looked up once, on the first call, and reused afterwards.
    static const int initial = chip::kTriggerTable.codeFor(ops::defaultInputs().trig);
    if (value.is_none()) return initial;
    return chip::kTriggerTable.codeFor(listText(ops::ListId::Trig, value, "trig"));
}

bool isInteger(const py::handle& value) {
    // PyIndex_Check accepts any object with __index__. Bool is excluded because it has one too.
    return !py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr());
}

std::string typeName(const py::handle& value) {
    // This gives the bare class name, such as "float", for use in TypeError messages.
    return py::str(py::type::handle_of(value).attr("__name__"));
}

}  // namespace pyface
