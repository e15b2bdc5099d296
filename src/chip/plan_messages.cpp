#include "chip/plan_messages.h"

#include <algorithm>
#include <cmath>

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

// Bounds near the ends of the number range are given as powers of ten: written out they would run
// to hundreds of digits. Each is a little inside the range the arithmetic really accepts.
std::string powerOfTen(int exponent, char decimalSeparator) {
    if (exponent >= -9 && exponent <= 9) return FormatGeneral(std::pow(10.0, exponent), decimalSeparator);
    return "10^" + std::to_string(exponent);
}

// Every number below 10^308 reads back from its written form; above it the limit no longer matters,
// since any number the arithmetic can take lies below it.
std::string upperBound(double v, char decimalSeparator) {
    return v < 1e308 ? FormatGeneral(v, decimalSeparator) : powerOfTen(308, decimalSeparator);
}

}  // namespace

std::string badFref() {
    return invalidValue(kLabelFref, "нужно число больше нуля и меньше " + powerOfTen(308, ','));
}

std::string badFpd(double fref, char decimalSeparator) {
    // Fref / FpdWanted must stay above 0.5, or the divider R rounds to 0.
    const double twice = 2 * fref;
    if (!(twice < 1e308)) {
        return invalidValue(kLabelFpd,
                            "нужно число больше нуля и меньше " + powerOfTen(308, decimalSeparator));
    }
    return invalidValue(kLabelFpd, "нужно число больше нуля и меньше удвоенной частоты ОГ (" +
                                       FormatGeneral(twice, decimalSeparator) + ")");
}

std::string badFout(std::string_view foutLabel, double fpd, char decimalSeparator) {
    return invalidValue(foutLabel, "при частоте ФД " + FormatGeneral(fpd, decimalSeparator) +
                                       " МГц нужно число меньше " +
                                       upperBound(32767.5 * fpd, decimalSeparator));
}

std::string fpdTooSmallForFout(std::string_view foutLabel, double fout, double fpdAbove,
                               char decimalSeparator) {
    std::string s = "при значении «";
    s += foutLabel;
    s += "» " + FormatGeneral(fout, decimalSeparator) + " нужно число больше " +
         FormatGeneral(fpdAbove, decimalSeparator);
    return invalidValue(kLabelFpd, s);
}

std::string badFpdForSweep() {
    // 1000 x Fpd stays below 10^308, and the longest sweep, 4095 x 255 / Fpd us, too.
    return invalidValue(
        kLabelFpd, "в режиме ЛЧМ нужно число от " + powerOfTen(-302, ',') + " до " + powerOfTen(305, ','));
}

std::string badStep() {
    return invalidValue(kLabelStep, "нужно число больше нуля");
}

std::string stepTooLarge() {
    // 16 x 65535 x 10^302 is still below 10^308.
    return invalidValue(kLabelStep, "нужно число меньше " + powerOfTen(302, ','));
}

std::string badDev() {
    return invalidValue(kLabelDev, "нужно число больше нуля");
}

std::string devTooSmall(double step, double fpd, char decimalSeparator) {
    // From 10^-322 x max(1, Fpd) up, twenty times the smallest number and more, the step count
    // 1000 x Dev / Step and the sweep time S / Fpd both stay above zero. A PFD frequency up to 1 MHz
    // does not change the bound, and the message leaves it out.
    const double digits = std::log10(step) + std::max(0.0, std::log10(fpd));
    const int exponent = static_cast<int>(std::ceil(digits)) - 325;
    std::string given = "при шаге " + FormatGeneral(step, decimalSeparator) + " кГц";
    if (fpd > 1) given += " и частоте ФД " + FormatGeneral(fpd, decimalSeparator) + " МГц";
    return invalidValue(kLabelDev,
                        given + " нужно число не меньше " + powerOfTen(exponent, decimalSeparator));
}

std::string badTime() {
    return invalidValue(kLabelTime, "нужно число не меньше нуля");
}

std::string badDirectFout(double fpdDirect, char decimalSeparator) {
    return invalidValue(kLabelFout, "в режиме DIRECT нужно число не больше " +
                                        FormatGeneral(511 * fpdDirect, decimalSeparator) + " (511 × " +
                                        FormatGeneral(fpdDirect, decimalSeparator) + " МГц)");
}

std::string directFoutTooLarge() {
    return invalidValue(kLabelFout, "в режиме DIRECT нужно число меньше " + powerOfTen(308, ','));
}

std::string profileOutOfRange(std::string_view context) {
    return std::string(context) + ": нужно целое число от 0 до 31.";
}

std::string badRecProfile() {
    return profileOutOfRange("Недопустимое значение «" + std::string(kLabelRecProfile) + "»");
}

std::string badActProfile() {
    return profileOutOfRange("Недопустимое значение «" + std::string(kLabelActProfile) + "»");
}

}  // namespace chip::messages
