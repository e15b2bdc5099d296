#include "chip/plan_messages.h"

#include "chip/numeric_text.h"

namespace chip::messages {

namespace {

std::string invalidValue(std::string_view label, std::string_view requirement) {
    std::string s = "Недопустимое значение «";
    s += label;
    s += "»: ";
    s += requirement;
    s += ".";
    return s;
}

}  // namespace

std::string badFref(char decimalSeparator) {
    return invalidValue(kLabelFref, "нужно число от " + FormatGeneral(kMinReference, decimalSeparator) + " до " +
                                        FormatGeneral(kMaxInputValue, decimalSeparator));
}

std::string tooLarge(std::string_view label) {
    return invalidValue(label, "нужно число не больше " + FormatGeneral(kMaxInputValue, ','));
}

std::string badFpd(double fref, char decimalSeparator) {
    // Fref / FpdWanted must stay above 0.5, or the divider R rounds to 0.
    return invalidValue(kLabelFpd, "нужно число больше нуля и меньше удвоенной частоты ОГ (" +
                                       FormatGeneral(2 * fref, decimalSeparator) + ")");
}

std::string badFout(std::string_view foutLabel, double fpd, char decimalSeparator) {
    return invalidValue(foutLabel, "при частоте ФД " + FormatGeneral(fpd, decimalSeparator) +
                                       " МГц нужно число меньше " +
                                       FormatGeneral(32767.5 * fpd, decimalSeparator));
}

std::string badStep() {
    return invalidValue(kLabelStep, "нужно число больше нуля");
}

std::string badDev() {
    return invalidValue(kLabelDev, "нужно число больше нуля");
}

std::string badTime() {
    return invalidValue(kLabelTime, "нужно число не меньше нуля");
}

std::string badDirectFout(double fpdDirect, char decimalSeparator) {
    return invalidValue(kLabelFout, "в режиме DIRECT нужно число не больше " +
                                        FormatGeneral(511 * fpdDirect, decimalSeparator) + " (511 × " +
                                        FormatGeneral(fpdDirect, decimalSeparator) + " МГц)");
}

std::string badRecProfile() {
    return invalidValue(kLabelRecProfile, "нужно целое число от 0 до 31");
}

std::string badActProfile() {
    return invalidValue(kLabelActProfile, "нужно целое число от 0 до 31");
}

}  // namespace chip::messages
