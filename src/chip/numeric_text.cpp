#include "chip/numeric_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace chip {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSeparator(char c) {
    return c == ',' || c == '.';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view leadingDigits(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n])) ++n;
    return s.substr(0, n);
}

// Only plain digits reach from_chars, so "inf", "nan", signs and exponents can never be read,
// and from_chars ignores the process locale, which the window sets from the user's settings.
double parseDigits(std::string_view digits, double onOutOfRange) {
    double value = 0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) return onOutOfRange;
    if (ec != std::errc()) return 0;
    return value;
}

// A whole number of any length: a huge one becomes +infinity, which the plans reject.
double wholeNumberValue(std::string_view text) {
    const std::string_view digits = leadingDigits(text);
    if (digits.empty()) return 0;
    return parseDigits(digits, HUGE_VAL);
}

// The fraction digits as the correctly rounded value of "0.<digits>". Dividing the digits read as a
// whole number by 10^f would give inf / inf = NaN for a few hundred digits; this never does.
double fractionValue(std::string_view text) {
    const std::string_view digits = leadingDigits(text);
    if (digits.empty()) return 0;
    std::string decimal = "0.";
    decimal.append(digits);
    // Out of range here can only be an underflow: the fraction is too small to matter.
    return parseDigits(decimal, 0.0);
}

}  // namespace

double roundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    // floor rounds downwards in every FPU mode and x - floor(x) is exact, so no step here depends
    // on the current rounding mode.
    const double below = std::floor(x);
    const double diff = x - below;
    if (diff < 0.5) return below;
    if (diff > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

std::string CleanNumberText(std::string_view s) {
    std::string t;
    t.reserve(s.size() + 1);
    if (!s.empty() && isSeparator(s.front())) t.push_back('0');
    t.append(s);

    // The first separator of the text survives, even when letters stand before it, so this pass
    // runs before the letters go.
    std::string kept;
    kept.reserve(t.size());
    bool separatorSeen = false;
    for (char c : t) {
        if (isSeparator(c)) {
            if (separatorSeen) continue;
            separatorSeen = true;
        }
        kept.push_back(c);
    }

    // Byte-wise: every byte of a multi-byte UTF-8 character is a non-digit, so whole characters go.
    std::string cleaned;
    cleaned.reserve(kept.size());
    for (char c : kept) {
        if (isDigit(c) || isSeparator(c)) cleaned.push_back(c);
    }

    if (cleaned.empty()) cleaned.push_back('0');
    if (isSeparator(cleaned.back())) cleaned.pop_back();
    return cleaned;
}

bool isCleanNumberText(std::string_view s) {
    if (s.empty() || isSeparator(s.front()) || isSeparator(s.back())) return false;
    int separators = 0;
    for (char c : s) {
        if (isSeparator(c)) {
            ++separators;
        } else if (!isDigit(c)) {
            return false;
        }
    }
    return separators <= 1;
}

double TextToNumber(std::string_view s) {
    std::string t(trimBlanks(s));
    if (const auto comma = t.find(','); comma != std::string::npos) t[comma] = '.';
    auto dot = t.find('.');
    if (dot != std::string::npos && dot + 1 == t.size()) {
        t.erase(dot);
        t = std::string(trimBlanks(t));
        dot = std::string::npos;
    }
    if (dot == std::string::npos) return wholeNumberValue(t);
    const std::string_view view(t);
    // The sum of a finite or infinite whole part and a fraction in [0, 1] is never NaN.
    return wholeNumberValue(view.substr(0, dot)) + fractionValue(view.substr(dot + 1));
}

std::optional<std::int16_t> FloorQuotient(double a, double b) {
    if (b == 0) return std::nullopt;
    const double q = a / b;
    if (!std::isfinite(q)) return std::nullopt;
    // Rounding first and stepping back once is how the divider has always been computed; the
    // rounded value must itself fit 16 bits, which is why 32767.5 is already out of range.
    double r = roundHalfEven(q);
    if (r > 32767 || r < -32768) return std::nullopt;
    if (r > q) r -= 1;
    if (r < -32768) return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::string FormatGeneral(double v, char decimalSeparator) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";

    // 15 significant digits, correctly rounded and independent of locale and FPU mode.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 14);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

    std::size_t pos = 0;
    const bool negative = sci[pos] == '-';
    if (negative) ++pos;
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i) {
        if (isDigit(sci[i])) digits.push_back(sci[i]);
    }
    int exponent = 0;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") return "0";  // also for -0

    // Plain positional digits, never an exponent: "1E-07" would be cleaned into "107" on the next press.
    std::string out;
    if (negative) out.push_back('-');
    if (exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out.push_back(decimalSeparator);
            out.append(digits, intDigits);
        }
    } else {
        out.push_back('0');
        out.push_back(decimalSeparator);
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

PreparedGroup PrepareGroup(std::span<const std::string> texts, std::span<const NumberBoxSpec> specs) {
    if (texts.size() != specs.size()) throw std::invalid_argument("PrepareGroup: one NumberBoxSpec per box");
    PreparedGroup g;
    g.texts.assign(texts.begin(), texts.end());
    // Each stage runs over the whole group before the next one starts: a default taken from another
    // box sees that box's cleaned and defaulted text.
    for (std::string& t : g.texts) {
        t = CleanNumberText(t);
        t = CleanNumberText(t);
    }
    for (std::size_t i = 0; i < g.texts.size(); ++i) {
        // Only the literal "0": "00" or "0,0" is a deliberate zero and stays.
        if (g.texts[i] != "0" && !g.texts[i].empty()) continue;
        const int from = specs[i].defaultFromBox;
        if (from >= 0 && static_cast<std::size_t>(from) < g.texts.size()) {
            g.texts[i] = g.texts[static_cast<std::size_t>(from)];
        } else {
            g.texts[i] = std::string(specs[i].defaultText);
        }
    }
    g.values.reserve(g.texts.size());
    for (const std::string& t : g.texts) g.values.push_back(TextToNumber(t));
    return g;
}

namespace {
constexpr NumberBoxSpec kFixedGroupSpecArray[] = {
    {"50"},    // TxtFref
    {"", 0},   // TxtFpd: whatever TxtFref holds by then
    {"1500"},  // TxtFout
};
constexpr NumberBoxSpec kLfmGroupSpecArray[] = {
    {"10"},   // TxtDev
    {"500"},  // TxtStep
    {"50"},   // TxtTime
};
}  // namespace

constinit const std::span<const NumberBoxSpec> kFixedGroupSpecs{kFixedGroupSpecArray};
constinit const std::span<const NumberBoxSpec> kLfmGroupSpecs{kLfmGroupSpecArray};

std::optional<int> ParseProfileNumber(std::string_view text) {
    const std::string_view digits = trimBlanks(text);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 31) return std::nullopt;  // also keeps a long digit string from overflowing
    }
    return value;
}

std::optional<int> ProfileFromListText(std::string_view text) {
    // "Профиль NN": the number stands in characters 9 and 10; a shorter text gives what is there.
    const std::vector<std::string_view> chars = utf8Characters(text);
    if (chars.size() < 9) return std::nullopt;
    std::string number(chars[8]);
    if (chars.size() >= 10) number.append(chars[9]);
    return ParseProfileNumber(number);
}

std::vector<std::string_view> utf8Characters(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
        }
        if (len > 1) {
            bool complete = i + len <= text.size();
            for (std::size_t k = 1; complete && k < len; ++k) {
                const auto c = static_cast<unsigned char>(text[i + k]);
                complete = (c & 0xC0) == 0x80;
            }
            if (!complete) len = 1;  // a broken sequence: its lead byte stands alone
        }
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace chip
