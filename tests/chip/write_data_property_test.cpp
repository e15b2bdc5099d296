// "Записать данные" on random texts of every magnitude, each judged by an oracle of its own: the
// formulas evaluated in long double over ranges that hold whatever the doubles of the press can
// give. An input whose words are defined must be sent, with the words the oracle computes wherever
// it can settle their rounding; an input is refused only where a zero divisor, a value beyond the
// registers or an arithmetic overflow or underflow leaves a word or a written-back text undefined,
// and then the message names the box the oracle names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chip/plans.h"

namespace chip {
namespace {

using L = long double;

// Relative slack for one double operation: its own rounding, the long double rounding of the
// bounds, and the one ulp by which a parsed text may differ from the correctly rounded value.
constexpr L kEps = 0x1p-50L;
// The spacing of subnormal doubles: the absolute error of a result that small.
constexpr L kTiny = 0x1p-1074L;
constexpr L kDblMax = DBL_MAX;
constexpr L kInf = HUGE_VALL;

// Labels as the window shows them; the oracle's own copy, not the program's constants.
constexpr std::string_view kFref = "«Частота ОГ, МГц»";
constexpr std::string_view kFpd = "«Частота ФД, МГц»";
constexpr std::string_view kFout = "«Значение частоты выходного сигнала, МГц»";
constexpr std::string_view kFoutLfm = "«Начальная частота ЛЧМ-сигнала, МГц»";
constexpr std::string_view kDev = "«Девиация, МГц»";
constexpr std::string_view kStep = "«Шаг ч-ты, кГц»";
constexpr std::string_view kProfile = "«Запись в профиль»";

/// Thrown where the verdict hangs on a rounding the oracle cannot settle; the input is skipped.
struct Unsure {};

/// Every double from lo to hi (either may be 0 or infinity): what one computed quantity can be.
struct Range {
    L lo = 0, hi = 0;
};

Range exactly(L v) {
    return {v, v};
}

/// A parsed input: within one ulp of the correctly rounded value.
Range input(double v) {
    if (v == 0 || std::isinf(v)) return exactly(v);
    return {std::max<L>(0, v * (1 - kEps) - kTiny), std::min<L>(kDblMax, v * (1 + kEps) + kTiny)};
}

/// The double an operation gives when its exact result lies in [a, b]: rounded to nearest, to
/// infinity beyond the largest double, to zero below half the smallest one.
Range rounded(L a, L b) {
    Range r;
    if (a > kDblMax * (1 + kEps)) {
        r.lo = kInf;
    } else {
        r.lo = std::max<L>(0, a * (1 - kEps) - kTiny);
        if (a > kTiny / 2 * (1 + kEps)) r.lo = std::max(r.lo, kTiny);
    }
    if (b > kDblMax) {
        r.hi = kInf;
    } else if (b < kTiny / 2 * (1 - kEps)) {
        r.hi = 0;
    } else {
        r.hi = std::min(kDblMax, b * (1 + kEps) + kTiny);
    }
    return r;
}

// Products and quotients of non-negative values, 0 x infinity counted as 0 (a zero factor is exact).
L times(L x, L y) {
    return x == 0 || y == 0 ? 0 : x * y;
}
L over(L x, L y) {  // y > 0 or infinity
    if (x == 0) return 0;
    if (y == 0) return kInf;
    if (std::isinf(x) && std::isinf(y)) return 0;  // only ever a lower bound
    return x / y;
}

Range mul(Range x, Range y) {
    return rounded(times(x.lo, y.lo), times(x.hi, y.hi));
}
Range div(Range x, Range y) {
    const L hi = std::isinf(x.hi) && !std::isinf(y.lo) ? kInf : over(x.hi, y.lo);
    return rounded(over(x.lo, y.hi), hi);
}

bool above(Range x, L c) {
    if (x.lo > c) return true;
    if (x.hi <= c) return false;
    throw Unsure{};
}
bool atLeast(Range x, L c) {
    if (x.lo >= c) return true;
    if (x.hi < c) return false;
    throw Unsure{};
}
bool isZero(Range x) {
    if (x.hi == 0) return true;
    if (x.lo > 0) return false;
    throw Unsure{};
}
bool isInfinite(Range x) {
    if (std::isinf(x.lo)) return true;
    if (!std::isinf(x.hi)) return false;
    throw Unsure{};
}

/// Nearest integer, ties to even, where every value of the range gives the same one.
std::optional<long long> roundedInteger(Range x) {
    if (std::isinf(x.hi)) return std::nullopt;
    const L a = std::nearbyint(x.lo), b = std::nearbyint(x.hi);
    if (a != b) return std::nullopt;
    return static_cast<long long>(a);
}
std::optional<long long> floorInteger(Range x) {
    if (std::isinf(x.hi)) return std::nullopt;
    const L a = std::floor(x.lo), b = std::floor(x.hi);
    if (a != b) return std::nullopt;
    return static_cast<long long>(a);
}
template <class T>
T need(std::optional<T> v) {
    if (!v) throw Unsure{};
    return *v;
}

/// A value written back must read back as a finite number: only the last few doubles below the
/// largest one do not (15 significant digits round them past it).
bool readsBack(Range x) {
    if (x.hi < 1.79769313486e308L) return true;
    if (std::isinf(x.lo)) return false;
    throw Unsure{};
}

/// What the press must do with one input.
struct Verdict {
    std::string_view refusedBox;  ///< empty when the press must send
    /// Fixed and LFM modes: the eleven words, each where the oracle can settle it.
    std::array<std::optional<RegisterWord>, 11> words{};
    /// DIRECT mode: bytes 0..5 of the pin packet, each where the oracle can settle it.
    std::array<std::optional<std::uint8_t>, 6> pins{};
    /// DIRECT mode: the pins' PFD frequency, which the press shows also when it refuses.
    std::optional<Range> fpdDirect;
};

struct Values {
    double fref, fpdWanted, fout, dev, step, time;
    int profile;  // -1: a text that is no profile number
};

Verdict refused(std::string_view box, Verdict v = {}) {
    v.refusedBox = box;
    return v;
}

std::optional<RegisterWord> word(unsigned address, std::optional<long long> data) {
    if (!data) return std::nullopt;
    return (RegisterWord{address} << 20) | static_cast<RegisterWord>(*data);
}

Verdict judge(const Values& in, Mode mode) {
    Verdict v;
    const Range fref = input(in.fref), fpdWanted = input(in.fpdWanted), fout = input(in.fout);

    // Reference divider and PFD frequency.
    if (in.fref == 0 || std::isinf(in.fref)) return refused(kFref);
    if (in.fpdWanted == 0 || std::isinf(in.fpdWanted)) return refused(kFpd);
    const Range ratio = div(fref, fpdWanted);
    const long long R = above(ratio, 16383) ? 16383 : need(roundedInteger(ratio));
    if (R == 0) return refused(kFpd);
    const Range fpd = div(fref, exactly(R));
    if (!readsBack(fpd)) return refused(kFpd);

    // Integer divider: N must stay below 32767.5 (fout infinite included).
    const std::string_view foutBox = mode == Mode::Lfm ? kFoutLfm : kFout;
    const Range q = div(fout, fpd);
    if (atLeast(q, 32767.5L)) return refused(foutBox);
    const std::optional<long long> N = floorInteger(q);
    std::optional<long long> frac;
    if (N) frac = roundedInteger(rounded(65535 * (q.lo - *N), 65535 * (q.hi - *N)));
    const Range lowEdge = rounded(fpd.lo + 1800, fpd.hi + 1800);
    const Range highEdge = rounded(fpd.lo + 3600, fpd.hi + 3600);
    std::optional<long long> band;
    if (fout.hi <= lowEdge.lo) {
        band = 0;
    } else if (fout.lo > lowEdge.hi && fout.hi <= highEdge.lo) {
        band = 1;
    } else if (fout.lo > highEdge.hi) {
        band = 2;
    }

    if (mode == Mode::Direct) {
        const int code = R >= 6 ? 3 : R >= 3 ? 2 : R >= 2 ? 1 : 0;
        const Range fpdDirect = div(fref, exactly(1 << code));
        v.fpdDirect = fpdDirect;
        // Fpd x (N + FRAC / 65535) lies within half a FRAC step of Fout, whatever N and FRAC are; three
        // operations round it.
        Range foutActual = rounded(times(q.lo - 0.5L / 65535, fpd.lo), times(q.hi + 0.5L / 65535, fpd.hi));
        foutActual = rounded(foutActual.lo, foutActual.hi);
        foutActual = rounded(foutActual.lo, foutActual.hi);
        if (isInfinite(foutActual)) return refused(kFout, v);
        const Range n = div(foutActual, fpdDirect);
        if (atLeast(n, 511.5L)) return refused(kFout, v);
        const long long nDirect = need(roundedInteger(n));
        const Range foutDirect = mul(fpdDirect, exactly(nDirect));
        if (isInfinite(foutDirect) || !readsBack(foutDirect)) return refused(kFout, v);
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) reversed |= ((nDirect >> bit) & 1) << (7 - bit);
        v.pins = {0x0F,
                  0x04,
                  static_cast<std::uint8_t>(0x06 | code << 4),
                  static_cast<std::uint8_t>((nDirect >> 8) << 7),
                  reversed,
                  std::nullopt};
        if (band) v.pins[5] = static_cast<std::uint8_t>(0x10 + 2 * *band);
        return v;
    }

    if (in.profile < 0) return refused(kProfile);
    // Initial lists: SDM3 (code 4), 5 mA (7), Lock (3), '-' (1), trigger from the controller (0).
    v.words[0] = word(0x7, static_cast<long long>(in.profile) << 14);
    v.words[1] = word(0x0, R);
    v.words[2] = word(0x2, N);
    v.words[3] = word(0x4, frac);
    v.words[4] = word(0x6, 0xFFFF);
    if (band)
        v.words[5] = word(0x8, (4LL << 16) | (*band == 0 ? 1LL << 14 : 0) | 3 << 9 | 1 << 6 | *band << 3);
    v.words[6] = word(0xA, 7);
    v.words[7] = word(0xC, 0x15);
    if (mode == Mode::Fixed) {
        v.words[8] = 0x100000, v.words[9] = 0x300000, v.words[10] = 0x500000;
        return v;
    }

    // The sweep: a zero step or deviation is refused before anything is computed.
    if (in.step == 0) return refused(kStep);
    if (in.dev == 0) return refused(kDev);
    const Range stepLimit = mul(exactly(1000), fpd);
    if (isInfinite(stepLimit)) return refused(kFpd);
    Range step = input(in.step);
    if (above(div(step, fpd), 1000)) step = stepLimit;
    const Range scaledStep = mul(exactly(16 * 65535), step);
    if (isInfinite(scaledStep)) return refused(kStep);
    const std::optional<long long> stepWord = roundedInteger(div(scaledStep, stepLimit));

    Range s = div(mul(exactly(1000), input(in.dev)), step);
    if (isZero(s)) return refused(kDev);
    if (above(s, 4095)) s = exactly(4095);
    const Range dwell = div(mul(input(in.time), fpd), s);
    std::optional<long long> d;
    std::optional<Range> newTime;
    if (atLeast(dwell, 255.5L)) {
        d = 255;
        newTime = div(mul(s, exactly(255)), fpd);
    } else if (!above(dwell, 0.5L)) {
        d = 1;
        newTime = div(s, fpd);
    } else {
        d = roundedInteger(dwell);
    }
    if (newTime && isZero(*newTime)) return refused(kDev);
    if (newTime && (isInfinite(*newTime) || !readsBack(*newTime))) return refused(kFpd);
    const std::optional<long long> steps = roundedInteger(s);
    v.words[8] = word(0x1, stepWord);
    if (steps && d) v.words[9] = word(0x3, (*steps << 8) | *d);
    v.words[10] = 0x500004;
    return v;
}

// ---------------------------------------------------------------- random texts

using Rng = std::mt19937_64;

std::uint64_t pick(Rng& rng, std::uint64_t n) {
    return rng() % n;
}

/// A clean number text of one to six digits whose leading digit stands for 10^e, e from minExp to
/// maxExp, written out in full (never an exponent).
std::string numberText(Rng& rng, int minExp, int maxExp) {
    const int digits = 1 + static_cast<int>(pick(rng, 6));
    std::string m(1, static_cast<char>('1' + pick(rng, 9)));
    for (int i = 1; i < digits; ++i) m.push_back(static_cast<char>('0' + pick(rng, 10)));
    const int e = minExp + static_cast<int>(pick(rng, static_cast<std::uint64_t>(maxExp - minExp + 1)));
    const int shift = e - (digits - 1);
    const char sep = pick(rng, 2) ? ',' : '.';
    if (shift >= 0) return m + std::string(static_cast<std::size_t>(shift), '0');
    const auto point = static_cast<std::size_t>(-shift);
    if (point < m.size()) return m.substr(0, m.size() - point) + sep + m.substr(m.size() - point);
    return std::string("0") + sep + std::string(point - m.size(), '0') + m;
}

/// Any text a box may hold: often an ordinary number, as often one far beyond any real frequency,
/// sometimes zero or empty.
std::string anyText(Rng& rng) {
    const auto r = pick(rng, 100);
    if (r < 8) return "";
    if (r < 14) return "0";
    if (r < 20) return pick(rng, 2) ? "0,0" : "00";
    if (r < 60) return numberText(rng, -6, 6);
    return numberText(rng, -330, 315);
}

/// The six boxes of one press. Mostly their magnitudes fit one another around a common scale
/// (ordinary or extreme), so that many inputs are defined; each box may also hold any text at all.
std::array<std::string, 6> pressTexts(Rng& rng) {
    const bool extreme = pick(rng, 2) == 0;
    const int e = extreme ? static_cast<int>(pick(rng, 641)) - 330 : static_cast<int>(pick(rng, 4));
    const auto around = [&](int from, int to) { return numberText(rng, e + from, e + to); };
    std::array<std::string, 6> t = {
        around(-1, 1),   // Fref
        around(-6, -1),  // FpdWanted: Fref / R
        around(-5, 1),   // Fout: N up to about 32767
        around(-4, 3),   // Dev
        around(-4, 3),   // Step, kHz
        {},              // Time, below
    };
    // Time x Fpd / S is the dwell: the duration scales inversely with the frequencies.
    t[5] = numberText(rng, -e - 4, -e + 4);
    for (std::string& text : t) {
        if (pick(rng, 5) == 0) text = anyText(rng);
    }
    return t;
}

double valueOf(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

/// The value a prepared box holds: its text, or its default where the text is "0" or empty.
double prepared(const std::string& text, const std::string& fallback) {
    return valueOf(text.empty() || text == "0" ? fallback : text);
}

WriteDataInputs initialInputs() {
    WriteDataInputs in;
    in.fref = "50", in.fpd = "25", in.fout = "3600";
    in.dsm = "Дробный - SDM3", in.icp = "5 мА", in.pdp = "-", in.trig = "Запуск от МК";
    in.out = "Сигнал захвата (Lock)", in.recProfile = "00";
    in.dev = "10", in.step = "500", in.time = "50";
    in.repeat = "Повторять", in.dir = "Вверх по частоте";
    return in;
}

WriteDataInputs withTextsWrittenBack(WriteDataInputs in, const WriteDataPlan& plan) {
    for (const TextWrite& w : plan.writes) {
        std::string* box[] = {&in.fref, &in.fpd, &in.fout, &in.dev, &in.step, &in.time};
        *box[static_cast<int>(w.box)] = w.text;
    }
    return in;
}

std::string describe(const WriteDataInputs& in, Mode mode) {
    const char* names[] = {"fixed", "LFM", "DIRECT"};
    const auto shown = [](const std::string& t) {
        return "[" + (t.size() > 40 ? t.substr(0, 40) + "…" : t) + "]";
    };
    return std::string(names[static_cast<int>(mode)]) + " Fref " + shown(in.fref) + " Fpd " + shown(in.fpd) +
           " Fout " + shown(in.fout) + " Dev " + shown(in.dev) + " Step " + shown(in.step) + " Time " +
           shown(in.time) + " profile [" + in.recProfile + "]";
}

TEST(WriteDataProperty, DefinedInputsAreSentAndOnlyUndefinedOnesRefused) {
    Rng rng(20240610u);
    std::map<std::string_view, int> refusals;
    int sent = 0, wordsCompared = 0, unsure = 0;
    for (int i = 0; i < 6000; ++i) {
        WriteDataInputs in = initialInputs();
        const std::array<std::string, 6> texts = pressTexts(rng);
        in.fref = texts[0], in.fpd = texts[1], in.fout = texts[2];
        in.dev = texts[3], in.step = texts[4], in.time = texts[5];
        const int profile = pick(rng, 50) == 0 ? -1 : static_cast<int>(pick(rng, 32));
        in.recProfile = profile < 0 ? "32" : std::to_string(profile);
        const std::string fref = in.fref.empty() || in.fref == "0" ? "50" : in.fref;
        const Values values{prepared(in.fref, "50"),
                            prepared(in.fpd, fref),
                            prepared(in.fout, "1500"),
                            prepared(in.dev, "10"),
                            prepared(in.step, "500"),
                            prepared(in.time, "50"),
                            profile};

        for (Mode mode : {Mode::Fixed, Mode::Lfm, Mode::Direct}) {
            Verdict verdict;
            try {
                verdict = judge(values, mode);
            } catch (const Unsure&) {
                ++unsure;
                continue;
            }
            const WriteDataPlan plan = PlanWriteData(in, mode, ',');
            const std::string ctx = describe(in, mode);
            if (!verdict.refusedBox.empty()) {
                ++refusals[verdict.refusedBox];
                ASSERT_FALSE(plan.ok()) << ctx << " was sent, the oracle refuses " << verdict.refusedBox;
                EXPECT_TRUE(plan.packets.empty()) << ctx;
                EXPECT_NE(plan.error.find(verdict.refusedBox), std::string::npos)
                    << ctx << ": " << plan.error;
                if (verdict.fpdDirect) {
                    // The box shows the PFD frequency of the pins that the message quotes.
                    ASSERT_FALSE(plan.writes.empty()) << ctx;
                    EXPECT_EQ(plan.writes.back().box, Box::Fpd) << ctx;
                    const L shown = valueOf(plan.writes.back().text);
                    EXPECT_TRUE(shown >= verdict.fpdDirect->lo * (1 - 1e-14L) &&
                                shown <= verdict.fpdDirect->hi * (1 + 1e-14L))
                        << ctx << ": TxtFpd shows " << plan.writes.back().text;
                }
                continue;
            }
            ++sent;
            ASSERT_TRUE(plan.ok()) << ctx << " was refused: " << plan.error;
            if (mode == Mode::Direct) {
                ASSERT_EQ(plan.packets.size(), 1u) << ctx;
                for (std::size_t b = 0; b < 6; ++b) {
                    if (!verdict.pins[b]) continue;
                    EXPECT_EQ(plan.packets[0].bytes[b], *verdict.pins[b]) << ctx << " byte " << b;
                }
            } else {
                ASSERT_EQ(plan.packets.size(), 11u) << ctx;
                for (std::size_t k = 0; k < 11; ++k) {
                    if (!verdict.words[k]) continue;
                    ++wordsCompared;
                    const auto& b = plan.packets[k].bytes;
                    const RegisterWord got = (RegisterWord{b[1]} << 16) | (RegisterWord{b[2]} << 8) | b[3];
                    EXPECT_EQ(got, *verdict.words[k]) << ctx << " word " << k << std::hex << " got " << got
                                                      << " expected " << *verdict.words[k];
                }
            }
            // The texts the press leaves are the next press's inputs and must be taken without a
            // message, unless a box was left holding "0", which the next press replaces by its
            // default (a DIRECT divider of 0).
            const WriteDataInputs again = withTextsWrittenBack(in, plan);
            const bool zeroLeft = again.fout == "0" && mode == Mode::Direct;
            if (!zeroLeft) {
                const WriteDataPlan second = PlanWriteData(again, mode, ',');
                EXPECT_TRUE(second.ok()) << ctx << "; the next press was refused: " << second.error;
            }
        }
    }
    // The oracle must have settled enough of both kinds for the test to mean something.
    EXPECT_GT(sent, 6000);
    EXPECT_GT(wordsCompared, 40000);
    EXPECT_LT(unsure, 400);
    for (std::string_view box : {kFref, kFpd, kFout, kFoutLfm, kDev, kStep, kProfile}) {
        EXPECT_GT(refusals[box], 0) << box;
    }
}

}  // namespace
}  // namespace chip
