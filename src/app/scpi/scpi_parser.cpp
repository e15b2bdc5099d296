/*
 * Takes SCPI program messages apart and writes values back out. splitUnits cuts a line into units
 * at ';' outside quotes, and parseUnit reads each unit's header mnemonics, query mark and
 * comma-separated parameters, returning a ParsedUnit that carries a syntax error code when the
 * text does not fit. Numeric parameters leave parsing as text with blanks removed, ready for
 * Decimal::parse to turn into exact digits and a power of ten; plain, nr3 and wholeUpTo then
 * render or bound that value. errorText, nr3(double), asciiText and quotedText only format replies
 * and share no state with the parsing path.
 */
#include "app/scpi/scpi_parser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace scpi {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only space and tab count as blanks, here and in the other helpers; CR and LF are not trimmed.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The unit is left empty, so callers tell success from failure by comparing code with kNoError.
ParsedUnit failed(int code, std::string detail) {
    return {std::nullopt, code, std::move(detail)};
}

/// A mnemonic from `pos`: a letter, then letters, digits and '_'. Empty when none starts there.
std::string mnemonic(std::string_view s, std::size_t& pos) {
    std::string out;
    // On no mnemonic, `pos` is left where it was and the empty result is the caller's signal to
    // report a bad header or character data.
    if (pos >= s.size() || !isAlpha(s[pos])) return out;
    while (pos < s.size() && (isAlpha(s[pos]) || isDigit(s[pos]) || s[pos] == '_')) out += upper(s[pos++]);
    return out;
}

/// The end of a number's NR1/NR2/NR3 part from `pos`, or npos when no number starts there.
std::size_t numberEnd(std::string_view s, std::size_t pos) {
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    std::size_t mantissa = 0;
    while (pos < s.size() && isDigit(s[pos])) ++pos, ++mantissa;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && isDigit(s[pos])) ++pos, ++mantissa;
    }
    // A sign or a point with no digit on either side ("+", ".") is not a number.
    if (mantissa == 0) return std::string_view::npos;
    // An exponent only where digits follow: "1 EX" is a number and a (bad) suffix.
    std::size_t e = pos;
    while (e < s.size() && isBlank(s[e])) ++e;
    if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
        std::size_t d = e + 1;
        while (d < s.size() && isBlank(s[d])) ++d;
        if (d < s.size() && (s[d] == '+' || s[d] == '-')) ++d;
        if (d < s.size() && isDigit(s[d])) {
            while (d < s.size() && isDigit(s[d])) ++d;
            return d;
        }
    }
    // Without an exponent the end is just after the mantissa; blanks and any unit suffix after it
    // are left for the caller.
    return pos;
}

// On success the returned ParsedUnit is the default one, with code kNoError; `param` may already
// be partly filled when an error is returned.
ParsedUnit parameter(std::string_view text, Param& param) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return failed(kSyntaxError, "empty parameter");
    const char first = t.front();
    if (first == '"' || first == '\'') {
        param.kind = Param::Kind::String;
        std::size_t pos = 1;
        for (;;) {
            if (pos >= t.size()) return failed(kSyntaxError, "unterminated string");
            if (t[pos] == first) {
                // A doubled quote of the opening kind stands for one quote character: 'it''s'
                // gives it's.
                if (pos + 1 < t.size() && t[pos + 1] == first) {
                    param.text += first;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            if (t[pos] == '\0') return failed(kSyntaxError, "NUL in a string");
            param.text += t[pos++];
        }
        // The closing quote must end the parameter, so "'a' b" is refused.
        if (pos != t.size()) return failed(kSyntaxError, "text after a string");
        return {};
    }
    if (isDigit(first) || first == '+' || first == '-' || first == '.') {
        const std::size_t end = numberEnd(t, 0);
        if (end == std::string_view::npos) return failed(kSyntaxError, "bad number");
        param.kind = Param::Kind::Numeric;
        // Blanks are dropped because Decimal::parse accepts none: "2.5 E3" is stored as "2.5E3".
        for (char c : t.substr(0, end)) {
            if (!isBlank(c)) param.text += c;
        }
        std::size_t pos = end;
        while (pos < t.size() && isBlank(t[pos])) ++pos;
        while (pos < t.size() && isAlpha(t[pos])) param.suffix += upper(t[pos++]);
        if (pos != t.size()) return failed(kSyntaxError, "bad number");
        return {};
    }
    if (isAlpha(first)) {
        std::size_t pos = 0;
        param.kind = Param::Kind::Character;
        // The mnemonic stops at the first character it cannot take, and anything left after it
        // fails the parameter.
        param.text = mnemonic(t, pos);
        if (pos != t.size()) return failed(kSyntaxError, "bad character data");
        return {};
    }
    return failed(kSyntaxError, "bad parameter");
}

// Trailing zeros move into the exponent and leading zeros are dropped: "0250" with exponent 0
// becomes "25" with exponent 1. All zeros leave "" with exponent 0, so zero has a single form.
void shiftDigitsOut(std::string& digits, long& exponent) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back(), ++exponent;
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    if (digits.empty()) exponent = 0;
}

}  // namespace

std::string_view errorText(int code) {
    switch (code) {
        case kNoError:
            return "No error";
        case kExecutionError:
            return "Execution error";
        case kSyntaxError:
            return "Syntax error";
        case kDataTypeError:
            return "Data type error";
        case kParameterNotAllowed:
            return "Parameter not allowed";
        case kMissingParameter:
            return "Missing parameter";
        case kUndefinedHeader:
            return "Undefined header";
        case kInvalidSuffix:
            return "Invalid suffix";
        case kDataOutOfRange:
            return "Data out of range";
        case kIllegalParameterValue:
            return "Illegal parameter value";
        case kHardwareError:
            return "Hardware error";
        case kHardwareMissing:
            return "Hardware missing";
        case kQueueOverflow:
            return "Queue overflow";
        case kInputBufferOverrun:
            return "Input buffer overrun";
        case kQueryInterrupted:
            return "Query INTERRUPTED";
        case kQueryUnterminated:
            return "Query UNTERMINATED";
        // Any code not listed, positive ones included, gets the generic text.
        default:
            return "Error";
    }
}

std::vector<std::string_view> splitUnits(std::string_view message) {
    // Only one CR at the very end is dropped.
    if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
    std::vector<std::string_view> units;
    char quote = 0;
    std::size_t start = 0;
    // The loop runs one past the end so that the last unit, which has no ';' after it, is emitted
    // too.
    for (std::size_t i = 0; i <= message.size(); ++i) {
        if (i < message.size()) {
            const char c = message[i];
            if (quote) {
                // With 'it''s' the quote closes and at once opens again, so the ';' and ',' inside
                // still count as quoted.
                if (c == quote) quote = 0;  // a doubled quote closes and opens again
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c != ';') continue;
        }
        const std::string_view unit = trimmed(message.substr(start, i - start));
        // Empty units from ";;" or a trailing ';' are left out and never reach parseUnit.
        if (!unit.empty()) units.push_back(unit);
        start = i + 1;
    }
    return units;
}

ParsedUnit parseUnit(std::string_view text) {
    Unit unit;
    std::size_t pos = 0;
    const std::string_view t = trimmed(text);
    // A common header is a single mnemonic with no ':' path: "*IDN?" gives nodes {"IDN"} and query
    // true.
    if (!t.empty() && t[0] == '*') {
        unit.common = true;
        ++pos;
        const std::string name = mnemonic(t, pos);
        if (name.empty()) return failed(kSyntaxError, "bad common command");
        unit.nodes.push_back(name);
    } else {
        if (!t.empty() && t[0] == ':') unit.rooted = true, ++pos;
        for (;;) {
            const std::string node = mnemonic(t, pos);
            if (node.empty()) return failed(kSyntaxError, "bad header");
            unit.nodes.push_back(node);
            if (pos < t.size() && t[pos] == ':') {
                ++pos;
                continue;
            }
            break;
        }
    }
    if (pos < t.size() && t[pos] == '?') unit.query = true, ++pos;
    if (pos == t.size()) return {std::move(unit), kNoError, {}};
    // Parameters must be separated from the header by a blank: "FREQ1" reads as one mnemonic, but
    // "FREQ,1" fails here.
    if (!isBlank(t[pos])) return failed(kSyntaxError, "bad header");
    // Parameters: split at each ',' outside quotes.
    const std::string_view rest = t.substr(pos);
    char quote = 0;
    std::size_t start = 0;
    // Each ',' outside quotes closes one parameter, so a trailing comma ("FREQ 1,") yields an
    // empty one and fails as "empty parameter".
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size()) {
            const char c = rest[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c != ',') continue;
        }
        Param param;
        if (ParsedUnit bad = parameter(rest.substr(start, i - start), param); bad.code != kNoError)
            return bad;
        unit.params.push_back(std::move(param));
        start = i + 1;
    }
    return {std::move(unit), kNoError, {}};
}

// Fraction digits lower the exponent: "2450.7" gives "24507" with exponent -1, and "2.4507E9"
// gives "24507" with exponent -4 + 9 = 5.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    Decimal d;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) d.negative = text[pos++] == '-';
    std::size_t mantissa = 0;
    while (pos < text.size() && isDigit(text[pos])) d.digits += text[pos++], ++mantissa;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) d.digits += text[pos++], --d.exponent, ++mantissa;
    }
    if (mantissa == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
        // "1E" and "1E+" are refused; "1Ex" reads no exponent digits and is refused by the end
        // check below.
        if (pos == text.size()) return std::nullopt;
        long e = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            // A huge exponent stays huge without overflowing; such a number is out of every range.
            if (e < 1000000) e = e * 10 + (text[pos] - '0');
            ++pos;
        }
        d.exponent += negative ? -e : e;
    }
    if (pos != text.size()) return std::nullopt;
    shiftDigitsOut(d.digits, d.exponent);
    // Zero is never negative, so "-0" and "0" compare alike.
    if (d.digits.empty()) d.negative = false;
    return d;
}

std::optional<Decimal> Decimal::parsePlain(std::string_view text) {
    std::string number;
    for (char c : trimmed(text)) {
        if (isBlank(c)) continue;
        // Either separator becomes '.': "2 450,7" becomes "2450.7". A second separator, as in
        // "1,2,3", makes parse refuse the text.
        number += c == ',' ? '.' : c;
    }
    if (number.empty() || number[0] == '+' || number[0] == '-') return std::nullopt;
    if (number.find_first_of("eE") != std::string::npos) return std::nullopt;
    return parse(number);
}

Decimal Decimal::shifted(long shift) const {
    Decimal d = *this;
    // Zero keeps exponent 0, the form shiftDigitsOut gives it.
    if (!d.zero()) d.exponent += shift;
    return d;
}

std::string Decimal::plain(char separator) const {
    if (zero()) return "0";
    std::string integer, fraction;
    // "36" with exponent 2 gives "3600".
    if (exponent >= 0) {
        integer = digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else {
        const long point = static_cast<long>(digits.size()) + exponent;
        // "24507" with exponent -1 puts the separator after four digits: "2450,7".
        if (point > 0) {
            integer = digits.substr(0, static_cast<std::size_t>(point));
            fraction = digits.substr(static_cast<std::size_t>(point));
        } else {
            integer = "0";
            fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
        }
    }
    return fraction.empty() ? integer : integer + separator + fraction;
}

std::string Decimal::nr3() const {
    if (zero()) return "0.0E+00";
    // The exponent of the first digit: "24507" with exponent -1 gives 3 and "2.4507E+03". Unlike
    // plain, the sign is written.
    const long e = exponent + static_cast<long>(digits.size()) - 1;
    std::string s = negative ? "-" : "";
    s += digits[0];
    s += '.';
    // A single digit still gets a fraction digit: "5" with exponent -5 gives "5.0E-05".
    s += digits.size() > 1 ? digits.substr(1) : "0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "E%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return s + buffer;
}

std::optional<long> Decimal::wholeUpTo(long max) const {
    if (negative && !zero()) return std::nullopt;
    if (zero()) return 0;
    // Digits carry no trailing zeros after parse, so a negative exponent means a true fraction; at
    // most 18 integer digits are accumulated.
    if (exponent < 0 || integerDigits() > 18) return std::nullopt;
    long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    for (long i = 0; i < exponent; ++i) value *= 10;
    if (value > max) return std::nullopt;
    return value;
}

std::string nr3(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (ec != std::errc()) return "9.91E+37";  // SCPI's not-a-number
    std::string s(buffer.data(), end);
    const std::size_t e = s.find('e');
    if (e == std::string::npos) return "9.91E+37";
    s[e] = 'E';
    // Scientific form of a whole mantissa has no point ("5e-05"), so ".0" is added to give
    // "5.0E-05".
    if (s.find('.') == std::string::npos) s.insert(e, ".0");
    return s;
}

std::string asciiText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
            if (c == '"') out += '"';
            ++i;
            continue;
        }
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (c >= 0xC2 && c <= 0xF4) {
            const std::size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::uint32_t value = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            bool ok = i + need <= text.size();
            for (std::size_t k = 1; ok && k < need; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                ok = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
            const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
            if (ok && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                code = value;
                length = need;
            }
        } else if (c < 0x80) {
            code = c;
        }
        char buffer[16];
        auto escape = [&](std::uint32_t unit) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
            out += buffer;
        };
        if (code >= 0x10000) {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            escape(code);
        }
        i += length;
    }
    return out;
}

// Only '"' is changed; every other byte, UTF-8 included, is copied as it is.
std::string quotedText(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

}  // namespace scpi
