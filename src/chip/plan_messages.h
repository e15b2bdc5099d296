#pragma once
// The messages a press of "Записать данные" can end with. Every text lives in plan_messages.cpp,
// so the wording of all of them can be read and corrected in one place.
#include <string>
#include <string_view>

namespace chip::messages {

/// Labels of the boxes, as the window shows them beside the boxes.
inline constexpr std::string_view kLabelFref = "Частота ОГ, МГц";
inline constexpr std::string_view kLabelFpd = "Частота ФД, МГц";
inline constexpr std::string_view kLabelFout = "Значение частоты выходного сигнала, МГц";
/// In LFM mode the window relabels TxtFout, and a message must name the box as the user sees it.
inline constexpr std::string_view kLabelFoutLfm = "Начальная частота ЛЧМ-сигнала, МГц";
inline constexpr std::string_view kLabelDev = "Девиация, МГц";
inline constexpr std::string_view kLabelStep = "Шаг ч-ты, кГц";
inline constexpr std::string_view kLabelTime = "Длительн., мкс";
inline constexpr std::string_view kLabelRecProfile = "Запись в профиль";
inline constexpr std::string_view kLabelActProfile = "Активный профиль";

/// Fref of zero or not finite.
std::string badFref();
/// FpdWanted of zero or not finite, or so large against Fref that R would round to 0; also a PFD
/// frequency so close to the largest number that its text would read back as infinity.
std::string badFpd(double fref, char decimalSeparator);
/// Fout not finite or Fout / Fpd of 32767.5 or more: N would not fit its 16 bits.
std::string badFout(std::string_view foutLabel, double fpd, char decimalSeparator);
/// Fpd asked below what the reference divider gives (R held at its largest) while Fout / Fpd is beyond N's
/// 16 bits: the PFD frequency is at fault, and any FpdWanted above `fpdAbove` would do.
std::string fpdTooSmallForFout(std::string_view foutLabel, double fout, double fpdAbove,
                               char decimalSeparator);
/// LFM: a PFD frequency so large that 1000 x Fpd, or so small that the sweep time, is no longer a number.
std::string badFpdForSweep();
/// LFM step of zero (or below, or not a number).
std::string badStep();
/// LFM step so large that 16 x 65535 x Step, the numerator of the step word, is no longer a number.
std::string stepTooLarge();
/// LFM deviation of zero (or below, or not a number).
std::string badDev();
/// LFM deviation so small against the step that the step count, or the sweep time written back,
/// comes out as 0.
std::string devTooSmall(double step, double fpd, char decimalSeparator);
/// LFM duration that is not a number or below zero (never from a prepared text).
std::string badTime();
/// DIRECT mode: NDirect above 511, the nine INT pins cannot carry it.
std::string badDirectFout(double fpdDirect, char decimalSeparator);
/// DIRECT mode: an output frequency so large that the frequency the pins select is no longer a number.
std::string directFoutTooLarge();
/// A profile number refused, wherever it was given: `context` names it as the user gave it («Номер профиля
/// «32»», «Недопустимое значение «Запись в профиль»»), then the one rule every face states: "CONTEXT: нужно
/// целое число от 0 до 31."
std::string profileOutOfRange(std::string_view context);
/// CBoxRecP text that is not a whole number 0..31.
std::string badRecProfile();
/// CBoxActP text that is not a whole number 0..31.
std::string badActProfile();

}  // namespace chip::messages
