#pragma once
// Python values to the texts a request is made of, and a computed press as a Python object.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "chip/plans.h"
#include "ops/request.h"

namespace pyface {

namespace py = pybind11;

/// One press of "Записать данные", computed: what pll5712.plan() returns and Board.write() sends.
struct Plan {
    ops::WriteDataRequest request;
    chip::WriteDataPlan press;
    ops::PlanReport report;
};

/// The text of one input given as a Python value: a str as it is (the press cleans it the way the window
/// does), an int as its decimal digits (for a list, the item's position), a float as its positional
/// digits. Raises InputRefused for a negative or non-finite number, TypeError for anything else.
std::string inputText(const ops::InputKey& key, const py::handle& value);

/// Computes a press from keyword inputs (None keeps the window's initial text); raises InputRefused
/// with the message pll-ctl gives for the same inputs.
Plan makePlan(const std::vector<std::pair<std::string, py::object>>& given);
/// The same press for another profile ("Запись в профиль" given as number or item text).
Plan withProfile(const Plan& plan, const py::handle& profile);

/// A list choice given as item text or position, resolved to the item's text, or InputRefused.
std::string listText(ops::ListId list, const py::handle& value);
/// A profile number 0..31 given as an item of a profile list: its text ("05") or position (5).
int profileNumber(ops::ListId list, const py::handle& value);
/// A profile number 0..31 as pll-ctl's read and write-regs take it: an int, or a whole number's text.
int profileArgument(const py::handle& value);
/// Profiles to dump: a list text ("0-31", "0,3,8-11") or an iterable of numbers, checked as pll-ctl
/// checks its --profiles (each 0..31, none twice).
std::vector<int> profileList(const py::handle& value);
/// The trigger source given as item text or position (None: "Запуск от МК"), as ExtTrigger.
int triggerCode(const py::handle& value);

/// The decimal separator of the texts a press writes back, as pll-ctl and profile files write them.
inline constexpr char kDecimalSeparator = ',';

}  // namespace pyface
