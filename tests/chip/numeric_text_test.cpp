// Number texts: cleaning, parsing, the integer-part function, rounding and the format written back.
#include "chip/numeric_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace chip {
namespace {

std::string cleanTwice(std::string_view s) {
    return CleanNumberText(CleanNumberText(s));
}

// ---------------------------------------------------------------- cleaning

TEST(CleanNumberText, OnePass) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"3 600,5 МГц", "3600,5"},
        {".5", "0.5"},
        {"x.5", ".5"},
        {"1.2.3", "1.23"},
        {"1,5.7", "1,57"},
        {"5.", "5"},
        {",", "0"},
        {"-5", "5"},
        {"abc", "0"},
        {"", "0"},
        {"0,0", "0,0"},
        {"00", "00"},
        {"..5", "0.5"},
        {"x.", ""},
        {"1Ж2", "12"},
        {"Ж,5", ",5"},
        {"5 мА", "5"},
        {"1e-07", "107"},
        {"12,5", "12,5"},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanNumberText(c.in), c.out) << "«" << c.in << "»";
}

TEST(CleanNumberText, SecondPassFinishesWhatTheFirstLeft) {
    EXPECT_EQ(cleanTwice("x.5"), "0.5");
    EXPECT_EQ(cleanTwice("x."), "0");  // the first pass leaves nothing at all
    EXPECT_EQ(cleanTwice("Ж,5"), "0,5");
}

TEST(CleanNumberText, DeletesWholeMultiByteCharacters) {
    // Stray bytes of a broken character must not survive either.
    EXPECT_EQ(CleanNumberText("\xD0\x96"
                              "1\xE2\x82\xAC"
                              "2\xF0\x9F\x98\x80"
                              "3\xD0"),
              "123");
}

TEST(IsCleanNumberText, Cases) {
    for (const char* s : {"0", "5", "00", "0,0", "12.5", "3600,5", "0.05"})
        EXPECT_TRUE(isCleanNumberText(s)) << s;
    for (const char* s : {"", ".", ",5", "5.", "1.2.3", "1,2.3", "-5", " 5", "5 ", "1e5", "Ж"}) {
        EXPECT_FALSE(isCleanNumberText(s)) << s;
    }
}

// Every string of up to four symbols over an alphabet that has each kind of character the cleaning
// treats differently: digits, both separators, a letter, a blank, a sign and a two-byte letter.
std::vector<std::string> allShortStrings() {
    const std::vector<std::string> alphabet = {"0", "5", ",", ".", "x", " ", "-", "Ж"};
    std::vector<std::string> out = {""};
    std::vector<std::string> layer = {""};
    for (int len = 1; len <= 4; ++len) {
        std::vector<std::string> next;
        for (const std::string& s : layer) {
            for (const std::string& a : alphabet) next.push_back(s + a);
        }
        out.insert(out.end(), next.begin(), next.end());
        layer = std::move(next);
    }
    return out;
}

std::vector<std::string> randomStrings(unsigned seed, int count) {
    const std::vector<std::string> pieces = {"0", "1", "2", "3",   "4",    "5",    "6",  "7",
                                             "8", "9", ",", ".",   " ",    "-",    "+",  "e",
                                             "x", "Ж", "€", "МГц", "\xD0", "\xFF", "\t", "😀"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> lenDist(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string s;
        for (int n = lenDist(rng); n > 0; --n) s += pieces[pick(rng)];
        out.push_back(s);
    }
    return out;
}

TEST(CleanNumberTextProperty, TwoPassesMakeAnyTextClean) {
    std::vector<std::string> texts = allShortStrings();
    const std::vector<std::string> random = randomStrings(20240611u, 5000);
    texts.insert(texts.end(), random.begin(), random.end());
    for (const std::string& s : texts) {
        const std::string clean = cleanTwice(s);
        ASSERT_TRUE(isCleanNumberText(clean)) << "«" << s << "» gave «" << clean << "»";
        // A clean text is a fixed point: the next press does not change it again.
        ASSERT_EQ(CleanNumberText(clean), clean) << "«" << s << "»";
        const double v = TextToNumber(clean);
        ASSERT_FALSE(std::isnan(v)) << "«" << clean << "»";
        ASSERT_GE(v, 0) << "«" << clean << "»";
    }
}

// ---------------------------------------------------------------- text to number

TEST(TextToNumber, Cases) {
    struct Case {
        const char* in;
        double value;
    };
    const Case cases[] = {
        {"3600,5", 3600.5}, {"12,5", 12.5},    {"12.5", 12.5},     {"0.05", 0.05}, {"0,0", 0},
        {"00", 0},          {"0.5", 0.5},      {"50", 50},         {" 7 ", 7},     {"5.", 5},
        {"5, ", 5},         {"007.250", 7.25}, {"1.61", 1 + 0.61},  // whole part and fraction are added, each
                                                                    // read on its own
    };
    for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.in), c.value) << "«" << c.in << "»";
}

TEST(TextToNumber, HundredsOfDigitsGiveANumberNeverNaN) {
    const std::string hugeWhole = "1" + std::string(400, '0');
    EXPECT_EQ(TextToNumber(hugeWhole), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TextToNumber(hugeWhole + ",5"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TextToNumber("0," + std::string(400, '9')), 1.0);
    EXPECT_EQ(TextToNumber("1." + std::string(500, '3')), 1 + 1.0 / 3);
    EXPECT_EQ(TextToNumber("2," + std::string(400, '0') + "1"), 2.0);
    EXPECT_EQ(TextToNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(TextToNumber(std::string(300, '9') + "." + std::string(300, '9')), 1e300);
}

// The value as the algorithm defines it, computed the plain way: the digits of each part as an exact
// whole number, the fraction divided by 10^f. Exact in doubles while both parts have at most 15 digits.
double byTheDefinition(const std::string& text) {
    const auto sep = text.find_first_of(",.");
    const std::string whole = text.substr(0, sep);
    double value = std::strtod(whole.c_str(), nullptr);
    if (sep != std::string::npos) {
        const std::string frac = text.substr(sep + 1);
        value += std::strtod(frac.c_str(), nullptr) / std::pow(10.0, static_cast<double>(frac.size()));
    }
    return value;
}

TEST(TextToNumberProperty, ShortCleanTextsMatchTheDefinitionAndStrtod) {
    std::mt19937 rng(7u);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> wholeLen(1, 15);
    for (int i = 0; i < 20000; ++i) {
        const int w = wholeLen(rng);
        std::uniform_int_distribution<int> fracLen(0, 15 - w + 1);
        const int f = fracLen(rng);
        std::string text;
        for (int k = 0; k < w; ++k) text.push_back(static_cast<char>('0' + digit(rng)));
        if (f > 0) {
            text.push_back(i % 2 ? ',' : '.');
            for (int k = 0; k < f; ++k) text.push_back(static_cast<char>('0' + digit(rng)));
        }
        ASSERT_TRUE(isCleanNumberText(text));
        const double value = TextToNumber(text);
        ASSERT_EQ(value, byTheDefinition(text)) << text;

        std::string dotted = text;
        if (const auto comma = dotted.find(','); comma != std::string::npos) dotted[comma] = '.';
        const double reference = std::strtod(dotted.c_str(), nullptr);
        const bool wholePartZero = text.find_first_not_of('0') == text.find_first_of(",.");
        if (f == 0 || wholePartZero) {
            // One rounding step only: exactly the correctly rounded value.
            ASSERT_EQ(value, reference) << text;
        } else {
            // Adding the two parts rounds twice, so it may land one step away from strtod's value.
            ASSERT_LE(std::abs(value - reference), std::nextafter(reference, HUGE_VAL) - reference) << text;
        }
    }
}

// ---------------------------------------------------------------- rounding and the integer part

struct RoundCase {
    double in, out;
};
const RoundCase kRoundCases[] = {
    {2.5, 2},
    {3.5, 4},
    {0.5, 0},
    {1.5, 2},
    {-2.5, -2},
    {-0.5, 0},
    {-1.5, -2},
    {62.5, 62},
    {12.5, 12},
    {20971.2, 20971},
    {32767.5, 32768},
    {2.4999999999999996, 2},
    {0.49999999999999994, 0},
    {4503599627370497.0, 4503599627370497.0},
    {-3.7, -4},
    {7, 7},
};

TEST(RoundHalfEven, TiesGoToEven) {
    for (const RoundCase& c : kRoundCases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isinf(roundHalfEven(HUGE_VAL)));
    EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
}

TEST(RoundHalfEven, SameResultInEveryFpuRoundingMode) {
    struct RestoreMode {
        int saved = std::fegetround();
        ~RestoreMode() { std::fesetround(saved); }
    } restore;
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const RoundCase& c : kRoundCases) {
            // volatile keeps the compiler from folding the call under the default mode
            volatile double in = c.in;
            EXPECT_EQ(roundHalfEven(in), c.out) << c.in << " in mode " << mode;
        }
    }
}

TEST(FloorQuotient, Cases) {
    struct Case {
        double a, b;
        std::optional<std::int16_t> q;
    };
    const Case cases[] = {
        {3612.5, 25, 144},  // 144.5 rounds to 144, which is the floor already
        {3637.5, 25, 145},  // 145.5 rounds to 146, one above the quotient
        {3600, 25, 144},
        {3601, 25, 144},
        {0, 25, 0},
        {10, 50.0 / 16383, 3276},
        {32767, 1, 32767},
        {32767.4, 1, 32767},
        {32767.5, 1, std::nullopt},
        {1e300, 1e-300, std::nullopt},
        {1, 0, std::nullopt},
        {0, 0, std::nullopt},
        {HUGE_VAL, 25, std::nullopt},
        {25, HUGE_VAL, 0},
        {-1.5, 1, -2},
        {-32768, 1, -32768},
        {-32768.5, 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FloorQuotient(c.a, c.b), c.q) << c.a << " / " << c.b;
}

// ---------------------------------------------------------------- general format

TEST(FormatGeneral, Cases) {
    struct Case {
        double v;
        char sep;
        const char* text;
    };
    const Case cases[] = {
        {25, ',', "25"},
        {12.5, ',', "12,5"},
        {12.5, '.', "12.5"},
        {10.0 / 3, '.', "3.33333333333333"},
        {2047.5, ',', "2047,5"},
        {0.4 * 255 / 25, ',', "4,08"},
        {4095.0 / 25, ',', "163,8"},
        {20.0 * 255 / 25, ',', "204"},
        {50.0 / 16383, ',', "0,0030519440883843"},
        {1e-7, ',', "0,0000001"},
        {1e20, '.', "100000000000000000000"},
        {0, ',', "0"},
        {-0.0, ',', "0"},
        {0.1 + 0.2, '.', "0.3"},
        {123456789012345678.0, '.', "123456789012346000"},
        {999999999999999.9, '.', "1000000000000000"},
        {-12.5, ',', "-12,5"},
        {3600, ',', "3600"},
        {12775, ',', "12775"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.v, c.sep), c.text) << c.v;
}

TEST(FormatGeneralProperty, TextIsCleanShortestAndKeepsFifteenDigits) {
    std::mt19937_64 rng(99u);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 22);
    for (int i = 0; i < 5000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        const std::string text = FormatGeneral(v, i % 2 ? ',' : '.');
        ASSERT_TRUE(isCleanNumberText(text)) << text;
        ASSERT_EQ(cleanTwice(text), text);
        if (text.find_first_of(",.") != std::string::npos) {
            ASSERT_NE(text.back(), '0') << text;
        }

        // The same number as C's own 15-digit general format, which may use an exponent.
        char reference[64];
        std::snprintf(reference, sizeof reference, "%.15g", v);
        std::string dotted = text;
        if (const auto comma = dotted.find(','); comma != std::string::npos) dotted[comma] = '.';
        ASSERT_EQ(std::strtod(dotted.c_str(), nullptr), std::strtod(reference, nullptr))
            << text << " vs " << reference;
    }
}

// ---------------------------------------------------------------- input preparation of a group

TEST(PrepareGroup, FixedGroupCleansDefaultsAndConverts) {
    struct Case {
        std::vector<std::string> in, texts;
        std::vector<double> values;
    };
    const Case cases[] = {
        {{"50", "25", "3600"}, {"50", "25", "3600"}, {50, 25, 3600}},
        {{"abc", "", "3 600,5 МГц"},
         {"50", "50", "3600,5"},
         {50, 50, 3600.5}},  // TxtFpd takes the defaulted TxtFref
        {{"10", "0", "0"}, {"10", "10", "1500"}, {10, 10, 1500}},
        {{"0,0", "00", "x.5"}, {"0,0", "00", "0.5"}, {0, 0, 0.5}},  // only the literal "0" is replaced
        {{",", "-5", "."}, {"50", "5", "1500"}, {50, 5, 1500}},
    };
    for (const Case& c : cases) {
        const PreparedGroup g = PrepareGroup(c.in, kFixedGroupSpecs);
        EXPECT_EQ(g.texts, c.texts);
        EXPECT_EQ(g.values, c.values);
    }
}

TEST(PrepareGroup, LfmGroupDefaults) {
    const std::vector<std::string> in = {"", "0", "мкс"};
    const PreparedGroup g = PrepareGroup(in, kLfmGroupSpecs);
    EXPECT_EQ(g.texts, (std::vector<std::string>{"10", "500", "50"}));
    EXPECT_EQ(g.values, (std::vector<double>{10, 500, 50}));
}

TEST(PrepareGroup, RejectsAMismatchedBoxList) {
    const std::vector<std::string> two = {"1", "2"};
    EXPECT_THROW(PrepareGroup(two, kFixedGroupSpecs), std::invalid_argument);
}

// ---------------------------------------------------------------- profile numbers

TEST(ParseProfileNumber, Cases) {
    struct Case {
        const char* in;
        std::optional<int> p;
    };
    const Case cases[] = {
        {"00", 0},
        {"07", 7},
        {"31", 31},
        {" 5 ", 5},
        {"005", 5},
        {"32", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"1,0", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1e1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProfileNumber(c.in), c.p) << "«" << c.in << "»";
}

TEST(ProfileFromListText, ReadsCharactersNineAndTen) {
    struct Case {
        const char* in;
        std::optional<int> p;
    };
    const Case cases[] = {
        {"Профиль 00", 0},
        {"Профиль 05", 5},
        {"Профиль 5", 5},
        {"Профиль 31", 31},
        {"Профиль 310", 31},
        {"Profile 07", 7},
        {"Профиль 32", std::nullopt},
        {"abc", std::nullopt},
        {"Профиль", std::nullopt},
        {"Профиль 1x", std::nullopt},
        {"Профиль -1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProfileFromListText(c.in), c.p) << "«" << c.in << "»";
}

TEST(Utf8Characters, SplitsByCharacterNotByte) {
    const auto chars = utf8Characters("aЖ€😀");
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0], "a");
    EXPECT_EQ(chars[1], "Ж");
    EXPECT_EQ(chars[2], "€");
    EXPECT_EQ(chars[3], "😀");
    EXPECT_EQ(utf8Characters("Профиль 05").size(), 10u);
}

TEST(Utf8Characters, AMalformedByteCountsAsOneCharacter) {
    EXPECT_EQ(utf8Characters("\xD0").size(), 1u);
    EXPECT_EQ(utf8Characters("\xD0"
                             "a")
                  .size(),
              2u);
    EXPECT_EQ(utf8Characters("\xE2\x82").size(), 2u);  // a truncated three-byte sequence
    EXPECT_EQ(utf8Characters("\x80\xFF").size(), 2u);
    EXPECT_TRUE(utf8Characters("").empty());
}

}  // namespace
}  // namespace chip
