#pragma once
// SCPI program messages taken apart: message units, headers, parameters and decimal numbers. No board and
// no command table here; what a unit means is scpi_session's business.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scpi {

/// SCPI's standard error and event codes (SCPI-99, chapter 21) this instrument reports.
enum ErrorCode : int {
    kNoError = 0,
    kExecutionError = -200,
    kSyntaxError = -102,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kUndefinedHeader = -113,
    kInvalidSuffix = -131,
    kDataOutOfRange = -222,
    kIllegalParameterValue = -224,
    kHardwareError = -240,
    kHardwareMissing = -241,
    kQueueOverflow = -350,
    kInputBufferOverrun = -363,
    kQueryInterrupted = -410,
    kQueryUnterminated = -420,
};
/// The standard text of a code ("Undefined header").
std::string_view errorText(int code);

/// A parameter as the message gives it.
struct Param {
    enum class Kind { Numeric, Character, String };
    Kind kind = Kind::Character;
    std::string text;    ///< Numeric: the number as typed; Character: the mnemonic; String: the contents
    std::string suffix;  ///< Numeric: the unit suffix in upper case, "" when none
};

/// One message unit: a header and its parameters.
struct Unit {
    bool common = false;             ///< an IEEE 488.2 common command (*IDN?)
    bool rooted = false;             ///< the header starts with ':', so it starts at the root
    std::vector<std::string> nodes;  ///< the header's mnemonics in upper case (for a common one, its name)
    bool query = false;
    std::vector<Param> params;
};

/// A unit, or the code and detail of why it is none.
struct ParsedUnit {
    std::optional<Unit> unit;
    int code = kNoError;
    std::string detail;
};

/// The units of a program message: split at each ';' outside quotes, blanks around each dropped, empty
/// ones left out. The message comes without its LF (a CR before it is dropped here).
std::vector<std::string_view> splitUnits(std::string_view message);
/// The header and the parameters of one unit; any byte that SCPI does not allow where it stands (a NUL, a
/// control character, a byte above 127 outside a string) is a syntax error.
ParsedUnit parseUnit(std::string_view text);

/// A decimal number exactly as written: digits x 10^exponent, so that 2450.7 MHz reaches the press as
/// «2450,7» and never as a binary fraction's neighbour.
struct Decimal {
    bool negative = false;
    std::string digits;  ///< no leading zeros; "" for zero
    long exponent = 0;

    /// An NR1, NR2 or NR3 number ("2450.7", "2.4507E9", "+.5"); nullopt for anything else.
    static std::optional<Decimal> parse(std::string_view text);
    /// A plain decimal text as a script face takes it: digits, blanks between them, one ',' or '.'
    /// ("2 450,7"); nullopt for anything else.
    static std::optional<Decimal> parsePlain(std::string_view text);
    bool zero() const { return digits.empty(); }
    /// The same number times 10^shift.
    Decimal shifted(long shift) const;
    /// Digits before the separator, if any (the number's magnitude).
    long integerDigits() const { return static_cast<long>(digits.size()) + exponent; }
    /// Plain decimal text with `separator` ("2450,7", "0,000001", "3600"); the sign is not written.
    std::string plain(char separator) const;
    /// SCPI's NR3 form: "2.4507E+09", "5.0E-05", "0.0E+00".
    std::string nr3() const;
    /// The value when it is a whole number from 0 to `max`, else nullopt.
    std::optional<long> wholeUpTo(long max) const;
};

/// SCPI's NR3 form of a double, as few digits as read back to the same value ("2.4507000076293945E+09").
std::string nr3(double value);

/// `text` for a client that reads ASCII: every character outside printable ASCII as \uXXXX (JSON's escape,
/// so json.loads('"' + text + '"') gives the text back), a byte that is no UTF-8 as \uFFFD, and '"' doubled
/// as a SCPI string needs.
std::string asciiText(std::string_view text);
/// `text` with '"' doubled, for a SCPI string in UTF-8.
std::string quotedText(std::string_view text);

}  // namespace scpi
