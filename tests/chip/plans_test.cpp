// The fixed-frequency, LFM and DIRECT plans, each against worked values.
#include "chip/plans.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace chip {
namespace {

const Selections kInitialSelections{"Дробный - SDM3", "5 мА", "-", "Сигнал захвата (Lock)"};

// ---------------------------------------------------------------- fixed-frequency plan

struct FixedCase {
    const char* name;
    double fref, fpdWanted, fout;
    Selections sel;
    int R;
    double fpd;
    int N;
    std::int32_t frac;
    int prescaler;
    std::array<RegisterWord, 7> words;
};

// clang-format off
const FixedCase kFixedCases[] = {
    // name                                  Fref FpdW    Fout         selections          R      Fpd          N      FRAC   band
    {"initial texts",                        50,  25,    3600,        kInitialSelections, 2,     25,          144,   0,     1,
     {0x000002, 0x200090, 0x400000, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"2.5 rounds to 2",                      50,  20,    3600,        kInitialSelections, 2,     25,          144,   0,     1,
     {0x000002, 0x200090, 0x400000, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"FRAC tie 32767.5 goes to 32768",       50,  25,    3612.5,      kInitialSelections, 2,     25,          144,   32768, 1,
     {0x000002, 0x200090, 0x408000, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"FRAC 2621",                            50,  25,    3601,        kInitialSelections, 2,     25,          144,   2621,  1,
     {0x000002, 0x200090, 0x400A3D, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"FRAC 65535 without a carry into N",    50,  25,    3624.999875, kInitialSelections, 2,     25,          144,   65535, 1,
     {0x000002, 0x200090, 0x40FFFF, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"exactly Fpd + 1800 is band 0",         50,  25,    1825,        kInitialSelections, 2,     25,          73,    0,     0,
     {0x000002, 0x200049, 0x400000, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
    {"exactly Fpd + 3600 is band 1",         50,  25,    3625,        kInitialSelections, 2,     25,          145,   0,     1,
     {0x000002, 0x200091, 0x400000, 0x60FFFF, 0x840648, 0xA00007, 0xC00015}},
    {"above Fpd + 3600 is band 2",           50,  25,    3625.5,      kInitialSelections, 2,     25,          145,   1311,  2,
     {0x000002, 0x200091, 0x40051F, 0x60FFFF, 0x840650, 0xA00007, 0xC00015}},
    {"ratio above 16383 is capped",          50,  0.002, 10,          kInitialSelections, 16383, 50.0 / 16383, 3276, 39321, 0,
     {0x003FFF, 0x200CCC, 0x409999, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
    {"SDM3, Lock, '+', low band",            50,  25,    1000, {"Дробный - SDM3", "5 мА", "+", "Сигнал захвата (Lock)"},
                                                                                          2,     25,          40,    0,     0,
     {0x000002, 0x200028, 0x400000, 0x60FFFF, 0x844600, 0xA00007, 0xC00015}},
    {"2,5 mA, SDM5, third state",            50,  25,    3600, {"Дробный - SDM5", "2,5 мА", "-", "'Третье состояние'"},
                                                                                          2,     25,          144,   0,     1,
     {0x000002, 0x200090, 0x400000, 0x60FFFF, 0x870E48, 0xA00003, 0xC00015}},
    {"unknown texts give code 0",            50,  25,    3600, {"x", "x", "PDP", "Бит 6 делителя частоты"},
                                                                                          2,     25,          144,   0,     1,
     {0x000002, 0x200090, 0x400000, 0x60FFFF, 0x800008, 0xA00000, 0xC00015}},
    {"largest N",                            50,  50,    1638370,     kInitialSelections, 1,     50,          32767, 26214, 2,
     {0x000001, 0x207FFF, 0x406666, 0x60FFFF, 0x840650, 0xA00007, 0xC00015}},
    {"a zero output frequency",              50,  25,    0,           kInitialSelections, 2,     25,          0,     0,     0,
     {0x000002, 0x200000, 0x400000, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
    // Far from the usual magnitudes the plan is still defined, and follows the same arithmetic.
    {"reference above a billion",            1000000001, 500000000, 3600, kInitialSelections, 2,  500000000.5, 0,     0,     0,
     {0x000002, 0x200000, 0x400000, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
    {"ratio overflowing to infinity is capped", 1e300, 1e-300, 1e300, kInitialSelections, 16383, 1e300 / 16383, 16383, 0, 2,
     {0x003FFF, 0x203FFF, 0x400000, 0x60FFFF, 0x840650, 0xA00007, 0xC00015}},
    {"smallest reference",                   4.9406564584124654e-324, 4.9406564584124654e-324, 0, kInitialSelections,
                                                                                          1,     4.9406564584124654e-324, 0, 0, 0,
     {0x000001, 0x200000, 0x400000, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
    {"largest reference, R 16383",           DBL_MAX, 1, 1,           kInitialSelections, 16383, DBL_MAX / 16383, 0, 0, 0,
     {0x003FFF, 0x200000, 0x400000, 0x60FFFF, 0x844640, 0xA00007, 0xC00015}},
};
// clang-format on

TEST(FixedPlan, WorkedValues) {
    for (const FixedCase& c : kFixedCases) {
        SCOPED_TRACE(c.name);
        const PlanResult<FixedPlan> r = RunFixedPlan(c.fref, c.fpdWanted, c.fout, c.sel);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.error.empty());
        const FixedPlan& p = *r.value;
        EXPECT_EQ(p.R, c.R);
        EXPECT_EQ(p.fpd, c.fpd);
        EXPECT_EQ(p.N, c.N);
        EXPECT_EQ(p.frac, c.frac);
        EXPECT_EQ(p.prescalerCode, c.prescaler);
        EXPECT_EQ(p.lowBand, c.prescaler == 0 ? 1 : 0);
        EXPECT_EQ(p.words, c.words);
        EXPECT_NEAR(p.foutActual, c.fout, p.fpd / 65535);
    }
}

TEST(FixedPlan, ThirdOfAReference) {
    const PlanResult<FixedPlan> r = RunFixedPlan(10, 3, 3600, kInitialSelections);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value->R, 3);
    EXPECT_EQ(r.value->fpd, 3.3333333333333335);
}

TEST(FixedPlan, RejectsInputsWithoutAResult) {
    struct Case {
        const char* name;
        double fref, fpdWanted, fout;
        const char* label;  // the box the message must name
    };
    const Case cases[] = {
        {"zero reference", 0, 25, 3600, "«Частота ОГ, МГц»"},
        {"infinite reference", HUGE_VAL, 25, 3600, "«Частота ОГ, МГц»"},
        {"zero PFD", 50, 0, 3600, "«Частота ФД, МГц»"},
        {"infinite PFD", 50, HUGE_VAL, 3600, "«Частота ФД, МГц»"},
        {"ratio exactly 0.5 rounds R to 0", 50, 100, 3600, "«Частота ФД, МГц»"},
        {"ratio below 0.5", 50, 1000, 3600, "«Частота ФД, МГц»"},
        {"N of 32767.5", 50, 50, 1638375, "«Значение частоты выходного сигнала, МГц»"},
        {"infinite output", 50, 25, HUGE_VAL, "«Значение частоты выходного сигнала, МГц»"},
        {"N beyond 16 bits with a tiny PFD", 1e-300, 1e-300, 1, "«Значение частоты выходного сигнала, МГц»"},
        // The PFD frequency written back would read as infinity: its 15 digits round up past the largest
        // number.
        {"PFD just below the largest number", DBL_MAX, DBL_MAX, 1, "«Частота ФД, МГц»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanResult<FixedPlan> r = RunFixedPlan(c.fref, c.fpdWanted, c.fout, kInitialSelections);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.label), std::string::npos) << r.error;
    }
}

TEST(FixedPlan, MessagesNameTheAcceptedValues) {
    EXPECT_EQ(RunFixedPlan(50, 100, 3600, kInitialSelections).error,
              "Недопустимое значение «Частота ФД, МГц»: нужно число больше нуля и меньше удвоенной частоты "
              "ОГ (100).");
    EXPECT_EQ(
        RunFixedPlan(50, 50, 1638375, kInitialSelections).error,
        "Недопустимое значение «Значение частоты выходного сигнала, МГц»: при частоте ФД 50 МГц нужно число "
        "меньше 1638375.");
    EXPECT_EQ(RunFixedPlan(0, 25, 3600, kInitialSelections).error,
              "Недопустимое значение «Частота ОГ, МГц»: нужно число больше нуля и меньше 10^308.");
    // Where the bound itself would be beyond the largest number, the message gives a power of ten.
    EXPECT_EQ(RunFixedPlan(1e308, HUGE_VAL, 3600, kInitialSelections).error,
              "Недопустимое значение «Частота ФД, МГц»: нужно число больше нуля и меньше 10^308.");
    EXPECT_EQ(RunFixedPlan(1e305, 1e305, HUGE_VAL, kInitialSelections).error,
              "Недопустимое значение «Значение частоты выходного сигнала, МГц»: при частоте ФД 1" +
                  std::string(305, '0') + " МГц нужно число меньше 10^308.");
}

// A PFD frequency below what the reference divider gives (R held at 16383) that leaves N beyond 16 bits is
// the PFD box's fault when a smaller R carries Fout; the bound it names is exact on both sides.
TEST(FixedPlan, TooSmallAPfdFrequencyIsBlamedWhenALargerOneWouldDo) {
    const PlanResult<FixedPlan> r = RunFixedPlan(50, 0.000001, 2450, kInitialSelections);
    EXPECT_EQ(r.errorBox, Box::Fpd);
    EXPECT_EQ(
        r.error,
        "Недопустимое значение «Частота ФД, МГц»: при значении «Значение частоты выходного сигнала, МГц» "
        "2450 нужно число больше 0,074794315632012.");
    // R 668 is the largest that carries 2450 MHz (N 32732); FpdWanted 50 / 668.5 is the tie that may round
    // to 669.
    EXPECT_TRUE(RunFixedPlan(50, 0.0747944, 2450, kInitialSelections).ok());
    EXPECT_FALSE(RunFixedPlan(50, 0.0747943, 2450, kInitialSelections).ok());
    // A divider within its range, or an Fout no PFD frequency can carry: the output frequency's message.
    const PlanResult<FixedPlan> inRange = RunFixedPlan(50, 0.01, 2450, kInitialSelections);
    EXPECT_EQ(inRange.errorBox, Box::Fout);
    EXPECT_NE(inRange.error.find("«Значение частоты выходного сигнала, МГц»: при частоте ФД 0,01"),
              std::string::npos);
    const PlanResult<FixedPlan> hopeless = RunFixedPlan(1, 0.000001, 40000, kInitialSelections);
    EXPECT_EQ(hopeless.errorBox, Box::Fout);
}

TEST(FixedPlan, JustBelowTheLimitsIsAccepted) {
    EXPECT_TRUE(RunFixedPlan(50, 99, 3600, kInitialSelections).ok());  // ratio 0.505 gives R 1
    EXPECT_TRUE(RunFixedPlan(50, 50, 1638374.9, kInitialSelections).ok());
}

// ---------------------------------------------------------------- LFM plan

struct LfmCase {
    const char* name;
    double dev, step, time;
    const char* repeat;
    const char* dir;
    RegisterWord r01, r03, r05;
    std::optional<double> newStep, newDev, newTime;
};

// clang-format off
const LfmCase kLfmCases[] = {
    // name                                   Dev       Step      Time      repeat        direction
    //                                        R01       R03       R05       new Step, new Dev, new Time
    {"initial texts",                         10,       500,      50,       "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x30143E, 0x500004, {},    {},     {}},
    {"single sweep downwards",                10,       500,      50,       "Однократный", "Вниз по частоте",
                                              0x1051EB, 0x30143E, 0x500002, {},    {},     {}},
    {"unknown texts: single, downwards",      10,       500,      50,       "повторять",   "",
                                              0x1051EB, 0x30143E, 0x500002, {},    {},     {}},
    {"step above Fpd is cut to Fpd",          10,       30000,    50,       "Повторять",   "Вверх по частоте",
                                              0x1FFFF0, 0x3000FF, 0x500004, 25000, {},     0.4 * 255 / 25},
    {"step exactly Fpd is kept",              10,       25000,    50,       "Повторять",   "Вверх по частоте",
                                              0x1FFFF0, 0x3000FF, 0x500004, {},    {},     0.4 * 255 / 25},
    {"more than 4095 steps",                  3000,     500,      50,       "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3FFF01, 0x500004, {},    2047.5, 4095.0 / 25},
    {"dwell above 255",                       10,       500,      2000,     "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3014FF, 0x500004, {},    {},     204},
    {"dwell 12.5 rounds to 12",               10,       100,      50,       "Повторять",   "Вверх по частоте",
                                              0x101062, 0x30640C, 0x500004, {},    {},     {}},
    {"zero duration gives dwell 1",           10,       500,      0,        "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x301401, 0x500004, {},    {},     0.8},
    {"largest inputs are pulled into range",  1e9,      1e9,      1e9,      "Повторять",   "Вверх по частоте",
                                              0x1FFFF0, 0x3FFFFF, 0x500004, 25000, 102375, 4095.0 * 255 / 25},
    {"duration of two billion",               10,       500,      2e9,      "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3014FF, 0x500004, {},    {},     204},
    {"step above a billion",                  10,       1e9 + 1,  50,       "Повторять",   "Вверх по частоте",
                                              0x1FFFF0, 0x3000FF, 0x500004, 25000, {},     0.4 * 255 / 25},
    {"deviation above a billion",             1e9 + 1,  500,      50,       "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3FFF01, 0x500004, {},    2047.5, 4095.0 / 25},
    // A text of hundreds of digits reads as infinity; it is pulled into range like any large value.
    {"infinite step",                         10,       HUGE_VAL, 50,       "Повторять",   "Вверх по частоте",
                                              0x1FFFF0, 0x3000FF, 0x500004, 25000, {},     0.4 * 255 / 25},
    {"infinite deviation",                    HUGE_VAL, 500,      50,       "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3FFF01, 0x500004, {},    2047.5, 4095.0 / 25},
    {"infinite duration",                     10,       500,      HUGE_VAL, "Повторять",   "Вверх по частоте",
                                              0x1051EB, 0x3014FF, 0x500004, {},    {},     204},
};
// clang-format on

TEST(LfmPlan, WorkedValues) {
    for (const LfmCase& c : kLfmCases) {
        SCOPED_TRACE(c.name);
        const PlanResult<LfmPlan> r = RunLfmPlan(c.dev, c.step, c.time, 25, c.repeat, c.dir);
        ASSERT_TRUE(r.ok()) << r.error;
        const LfmPlan& p = *r.value;
        EXPECT_EQ(p.r01, c.r01) << std::hex << p.r01;
        EXPECT_EQ(p.r03, c.r03) << std::hex << p.r03;
        EXPECT_EQ(p.r05, c.r05) << std::hex << p.r05;
        EXPECT_EQ(p.newStep, c.newStep);
        EXPECT_EQ(p.newDev, c.newDev);
        EXPECT_EQ(p.newTime, c.newTime);
    }
}

TEST(LfmPlan, DwellUsesTheUnroundedStepCount) {
    // S = 1000 x 10 / 3000 = 3.33..., so D = 30 x 25 / S = 225; with S rounded to 3 it would be 250.
    const PlanResult<LfmPlan> r = RunLfmPlan(10, 3000, 30, 25, "Повторять", "Вверх по частоте");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value->sweepSteps, 3);
    EXPECT_EQ(r.value->dwell, 225);
}

TEST(LfmPlan, RejectsAZeroStepOrDeviation) {
    const PlanResult<LfmPlan> step = RunLfmPlan(10, 0, 50, 25, "Повторять", "Вверх по частоте");
    EXPECT_FALSE(step.ok());
    EXPECT_EQ(step.error, "Недопустимое значение «Шаг ч-ты, кГц»: нужно число больше нуля.");
    const PlanResult<LfmPlan> dev = RunLfmPlan(0, 500, 50, 25, "Повторять", "Вверх по частоте");
    EXPECT_FALSE(dev.ok());
    EXPECT_EQ(dev.error, "Недопустимое значение «Девиация, МГц»: нужно число больше нуля.");
    EXPECT_FALSE(RunLfmPlan(10, 500, std::nan(""), 25, "Повторять", "Вверх по частоте").ok());
}

struct LfmFault {
    const char* name;
    double dev, step, time, fpd;
    std::string message;
};

// Where a product overflows or a quotient underflows to 0, the step word, the step count or the
// sweep time written back would come from an infinity or a zero.
const LfmFault kLfmFaults[] = {
    {"1000 x Fpd overflows", 10, 500, 50, 1e306,
     "Недопустимое значение «Частота ФД, МГц»: в режиме ЛЧМ нужно число от 10^-302 до 10^305."},
    {"16 x 65535 x Step overflows", 10, 1e303, 50, 1e302,
     "Недопустимое значение «Шаг ч-ты, кГц»: нужно число меньше 10^302."},
    {"step cut to 1000 x Fpd overflows it", 10, HUGE_VAL, 50, 1e301,
     "Недопустимое значение «Шаг ч-ты, кГц»: нужно число меньше 10^302."},
    {"step count underflows to 0", 4.9406564584124654e-324, 10000, 50, 25,
     "Недопустимое значение «Девиация, МГц»: при шаге 10000 кГц и частоте ФД 25 МГц нужно число не меньше "
     "10^-319."},
    {"sweep time underflows to 0", 1e-310, 1, 50, 1e300,
     "Недопустимое значение «Девиация, МГц»: при шаге 1 кГц и частоте ФД 1" + std::string(300, '0') +
         " МГц нужно число не меньше 10^-25."},
    {"sweep time overflows", 10, 500, 50, 1e-310,
     "Недопустимое значение «Частота ФД, МГц»: в режиме ЛЧМ нужно число от 10^-302 до 10^305."},
    // 4095 / Fpd is the largest double, whose 15 digits would read back as infinity.
    {"sweep time just below the largest number", 1e300, 500, 0, 2.2779193626467477e-305,
     "Недопустимое значение «Частота ФД, МГц»: в режиме ЛЧМ нужно число от 10^-302 до 10^305."},
};

TEST(LfmPlan, RejectsInputsWhoseArithmeticBreaks) {
    for (const LfmFault& c : kLfmFaults) {
        SCOPED_TRACE(c.name);
        const PlanResult<LfmPlan> r =
            RunLfmPlan(c.dev, c.step, c.time, c.fpd, "Повторять", "Вверх по частоте");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.message);
    }
}

TEST(LfmPlan, TheBoundsTheMessagesGiveAreAccepted) {
    // Each row: a fault's inputs with the named value moved to the bound its message gives.
    struct Case {
        const char* name;
        double dev, step, time, fpd;
    };
    const Case cases[] = {
        {"PFD just below 10^305", 10, 500, 50, 0.9999999e305},
        {"PFD of 10^-302, longest sweep", 1e300, 500, 0, 1e-302},
        {"PFD of 10^-302, longest dwell", 1e300, 500, HUGE_VAL, 1e-302},
        {"step just below 10^302", 1e300, 0.9999999e302, 50, 1e302},
        {"deviation 10^-319 against 10000 kHz and 25 MHz", 1e-319, 10000, 50, 25},
        {"deviation 10^-25 against 1 kHz and 10^300 MHz", 1e-25, 1, 50, 1e300},
        {"deviation 10^-25, shortest sweep", 1e-25, 1, 0, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanResult<LfmPlan> r =
            RunLfmPlan(c.dev, c.step, c.time, c.fpd, "Повторять", "Вверх по частоте");
        ASSERT_TRUE(r.ok()) << r.error;
        if (r.value->newTime) {
            EXPECT_GT(*r.value->newTime, 0);
            EXPECT_TRUE(std::isfinite(*r.value->newTime));
        }
    }
}

// ---------------------------------------------------------------- DIRECT plan

struct DirectCase {
    const char* name;
    double fref, fpdWanted, fout;
    int refDivCode;
    double fpdDirect;
    int nDirect;
    double foutDirect;
    std::array<std::uint8_t, 6> packet;
};

// clang-format off
const DirectCase kDirectCases[] = {
    // name                Fref FpdW Fout   code FpdDirect NDirect FoutDirect packet bytes 0..5
    {"initial texts",      50,  25,  3600,  1,   25,       144,    3600,      {0x0F, 0x04, 0x16, 0x00, 0x09, 0x12}},
    {"R 5, bit 8 set",     50,  10,  3600,  2,   12.5,     288,    3600,      {0x0F, 0x04, 0x26, 0x80, 0x04, 0x12}},
    {"R 1",                50,  50,  3600,  0,   50,       72,     3600,      {0x0F, 0x04, 0x06, 0x00, 0x12, 0x12}},
    {"R 6, low band",      50,  8,   1000,  3,   6.25,     160,    1000,      {0x0F, 0x04, 0x36, 0x00, 0x05, 0x10}},
    {"fraction dropped",   50,  25,  3610,  1,   25,       144,    3600,      {0x0F, 0x04, 0x16, 0x00, 0x09, 0x12}},
    {"largest NDirect",    50,  50,  25550, 0,   50,       511,    25550,     {0x0F, 0x04, 0x06, 0x80, 0xFF, 0x14}},
};
// clang-format on

TEST(DirectPlan, WorkedValues) {
    for (const DirectCase& c : kDirectCases) {
        SCOPED_TRACE(c.name);
        const PlanResult<FixedPlan> fixed = RunFixedPlan(c.fref, c.fpdWanted, c.fout, kInitialSelections);
        ASSERT_TRUE(fixed.ok());
        const PlanResult<DirectPlan> r = RunDirectPlan(c.fref, *fixed.value);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.value->refDivCode, c.refDivCode);
        EXPECT_EQ(r.value->fpdDirect, c.fpdDirect);
        EXPECT_EQ(r.value->nDirect, c.nDirect);
        EXPECT_EQ(r.value->foutDirect, c.foutDirect);
        EXPECT_EQ(r.value->packet, c.packet);
    }
}

TEST(DirectPlan, ReferenceDividerGoesToTheNearestPowerOfTwoTiesUpwards) {
    const std::pair<int, int> codeForR[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2},
                                            {5, 2}, {6, 3}, {7, 3}, {16383, 3}};
    for (const auto& [R, code] : codeForR) {
        // Fref 60 with FpdWanted 60 / R gives back the divider R.
        const PlanResult<FixedPlan> fixed = RunFixedPlan(60, 60.0 / R, 100, kInitialSelections);
        ASSERT_TRUE(fixed.ok());
        ASSERT_EQ(fixed.value->R, R);
        const PlanResult<DirectPlan> r = RunDirectPlan(60, *fixed.value);
        ASSERT_TRUE(r.ok()) << "R " << R;
        EXPECT_EQ(r.value->refDivCode, code) << "R " << R;
        EXPECT_EQ(r.value->packet[2] & 0x06, 0x06);  // the two constant bits
    }
}

TEST(DirectPlan, RejectsAnOutputWhosePinFrequencyOverflows) {
    // With R 1: NDirect 1.58 rounds to 2, and twice the PFD frequency is beyond the largest number; and
    // just below the largest number FRAC rounds up so that Fpd x (N + FRAC / 65535) itself overflows.
    const std::pair<double, double> cases[] = {{0.6 * DBL_MAX, 0.95 * DBL_MAX},
                                               {0.8 * DBL_MAX, DBL_MAX * (1 - 1e-6)}};
    for (const auto& [fref, fout] : cases) {
        const PlanResult<FixedPlan> fixed = RunFixedPlan(fref, fref, fout, kInitialSelections);
        ASSERT_TRUE(fixed.ok()) << fixed.error;
        const PlanResult<DirectPlan> r = RunDirectPlan(fref, *fixed.value);
        EXPECT_FALSE(r.ok()) << fout;
        EXPECT_EQ(
            r.error,
            "Недопустимое значение «Значение частоты выходного сигнала, МГц»: в режиме DIRECT нужно число "
            "меньше 10^308.");
    }
    // Well below the largest number the same reference gives a packet.
    const PlanResult<FixedPlan> fixed = RunFixedPlan(0.6 * DBL_MAX, 0.6 * DBL_MAX, 1e308, kInitialSelections);
    ASSERT_TRUE(fixed.ok());
    const PlanResult<DirectPlan> r = RunDirectPlan(0.6 * DBL_MAX, *fixed.value);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value->nDirect, 1);
}

TEST(DirectPlan, RejectsMoreThanNinePinsCanHold) {
    for (double fout : {30000.0, 25575.0 /* 511.5 x Fpd rounds to 512 */}) {
        const PlanResult<FixedPlan> fixed = RunFixedPlan(50, 50, fout, kInitialSelections);
        ASSERT_TRUE(fixed.ok());
        const PlanResult<DirectPlan> r = RunDirectPlan(50, *fixed.value);
        EXPECT_FALSE(r.ok()) << fout;
        EXPECT_EQ(
            r.error,
            "Недопустимое значение «Значение частоты выходного сигнала, МГц»: в режиме DIRECT нужно число не "
            "больше 25550 (511 × 50 МГц).");
    }
}

}  // namespace
}  // namespace chip
