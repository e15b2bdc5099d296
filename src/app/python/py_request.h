#pragma once
// Python values to the texts a request is made of, and a computed press as a Python object.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "chip/plans.h"
#include "ops/report_fields.h"
#include "ops/request.h"

namespace pyface {

namespace py = pybind11;

/// One press of "Записать данные", computed: what pll5712.plan() returns and Board.write() sends.
struct Plan {
    ops::WriteDataRequest request;
    chip::WriteDataPlan press;
    ops::PlanReport report;
};

/// The text of one input given as a Python value, checked as pll-ctl checks its options:
/// - a number: an int or float above zero (written out in positional digits), or a plain decimal text
///   («2 450,7»); anything else, zero and empty included, raises InputRefused naming the keyword;
/// - a list: an item's text or, as a str, its position from 0; an int position for the lists other
///   than the two yes/no ones (trig, repeat), which take True or False instead, so that 1 never means no;
/// - the mode: a str.
/// Raises TypeError for a value of another type.
std::string inputText(const ops::InputKey& key, const py::handle& value);

/// Computes a press from keyword inputs (None keeps the window's initial text); raises InputRefused
/// with the message pll-ctl gives for the same inputs.
Plan makePlan(const std::vector<std::pair<std::string, py::object>>& given);
/// The press of inputs already given as texts (key, text), as makePlan computes it.
Plan planFromTexts(const std::vector<std::pair<std::string, std::string>>& texts);
/// The same press for another profile (see profileArgument).
Plan withProfile(const Plan& plan, const py::handle& profile);

/// A list choice resolved to the item's text, as inputText takes it, or InputRefused; `name` is the
/// keyword it was given as, for a TypeError.
std::string listText(ops::ListId list, const py::handle& value, std::string_view name);
/// A profile number 0..31 given as an int or a text, by the one rule every face uses («05», « 5»).
int profileArgument(const py::handle& value);
/// Profiles to dump: a list text ("0-31", "0,3,8-11") or an iterable of numbers, checked as pll-ctl
/// checks its --profiles (each 0..31, none twice).
std::vector<int> profileList(const py::handle& value);
/// The trigger source given as True (external), False (the microcontroller), item text or None (the
/// window's initial item), as ExtTrigger.
int triggerCode(const py::handle& value);

/// The profile and trigger source of a read or a raw write, given as Python values (see profileArgument
/// and triggerCode), resolved by the rule pll-ctl's read and write-regs use; raises InputRefused.
ops::ProfileTarget profileTarget(const py::handle& profile, const py::handle& trig);

/// Reported fields as Python values: an object as a dict in the fields' order, a list as a list.
py::object toPython(const ops::Field& field);

}  // namespace pyface
