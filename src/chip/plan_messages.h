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

/// The largest value a frequency, step or duration box may hold. The plans multiply and divide
/// these values with one another; within this bound (and kMinReference) nothing can overflow,
/// underflow to zero or turn into a text that is not a number.
inline constexpr double kMaxInputValue = 1e9;
/// The smallest reference frequency, MHz: a smaller one makes the PFD frequency too small to divide by.
inline constexpr double kMinReference = 1e-9;

/// Fref outside kMinReference..kMaxInputValue (zero and non-finite values included).
std::string badFref(char decimalSeparator = ',');
/// A step, deviation or duration above kMaxInputValue.
std::string tooLarge(std::string_view label);
/// FpdWanted of zero or not finite, or so large against Fref that R would round to 0.
std::string badFpd(double fref, char decimalSeparator);
/// Fout not finite or Fout / Fpd of 32767.5 or more: N would not fit its 16 bits.
std::string badFout(std::string_view foutLabel, double fpd, char decimalSeparator);
/// LFM step of zero (or below, or not a number).
std::string badStep();
/// LFM deviation of zero (or below, or not a number).
std::string badDev();
/// LFM duration that is not a number or below zero (never from a prepared text).
std::string badTime();
/// DIRECT mode: NDirect above 511, the nine INT pins cannot carry it.
std::string badDirectFout(double fpdDirect, char decimalSeparator);
/// CBoxRecP text that is not a whole number 0..31.
std::string badRecProfile();
/// CBoxActP text that is not a whole number 0..31.
std::string badActProfile();

}  // namespace chip::messages
