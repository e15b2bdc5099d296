#pragma once
// Number texts in, numbers out: cleaning, parsing, the integer-part function,
// the one rounding rule and the general number format written back into boxes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chip {

/// Rounds to the nearest integer, ties to even, independent of the FPU rounding mode.
double roundHalfEven(double x);

/// One cleaning pass; callers apply it twice, after which any text is clean.
/// Works on UTF-8: every byte of a non-ASCII character is deleted like any other non-digit.
std::string CleanNumberText(std::string_view s);

/// True when the text is a clean numeric text: digits and at most one separator
/// ("," or "."), not empty, not starting or ending with a separator.
bool isCleanNumberText(std::string_view s);

/// Value of a clean numeric text; either separator is accepted. Never fails on a clean text.
double TextToNumber(std::string_view s);

/// Largest integer not above a / b, as a 16-bit signed value; nullopt where the
/// quotient is not a finite number below 32767.5 (zero divisor, overflow) or its floor is below -32768.
std::optional<std::int16_t> FloorQuotient(double a, double b);

/// General number format: up to 15 significant digits, shortest form, no grouping,
/// the given decimal separator. Never uses an exponent, so the text survives the
/// next cleaning unchanged in value.
std::string FormatGeneral(double v, char decimalSeparator);

/// One numeric box of a group: its default for a text of "0" or empty. When
/// `defaultFromBox` is set, the default is the text of that box (earlier in the group) at that moment.
struct NumberBoxSpec {
    std::string_view defaultText;
    int defaultFromBox = -1;
};

struct PreparedGroup {
    std::vector<std::string> texts;  ///< the texts to write back into the boxes
    std::vector<double> values;      ///< their values, in box order
};

/// Input preparation of a group of boxes: two cleaning passes each, defaults for "0"
/// or empty, then conversion, each stage over the boxes in order.
PreparedGroup PrepareGroup(std::span<const std::string> texts, std::span<const NumberBoxSpec> specs);

/// Specs of the fixed group (TxtFref, TxtFpd, TxtFout) and the LFM group (TxtDev, TxtStep, TxtTime).
extern const std::span<const NumberBoxSpec> kFixedGroupSpecs;
extern const std::span<const NumberBoxSpec> kLfmGroupSpecs;

/// A profile number typed into a list: blanks around decimal digits (leading zeros allowed) whose value is
/// 0..31; anything else (a sign, a fraction, letters, 32 and more) gives nullopt.
std::optional<int> ParseProfileNumber(std::string_view text);

/// The profile number of a "Профиль NN" text: its characters 9 and 10 (counted as characters,
/// not bytes) read as above.
std::optional<int> ProfileFromListText(std::string_view text);

}  // namespace chip

namespace chip {

/// The characters of a UTF-8 text, each as the bytes that encode it (a malformed byte counts as one
/// character).
std::vector<std::string_view> utf8Characters(std::string_view text);

}  // namespace chip
