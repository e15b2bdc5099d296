#include "chip/plans.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "chip/numeric_text.h"
#include "chip/plan_messages.h"

namespace chip {

namespace {

constexpr int kMaxRefDivider = 16383;
constexpr std::int32_t kModulus = 65535;
constexpr int kMaxSweepSteps = 4095;
constexpr int kMaxDwell = 255;
constexpr int kMaxDirectDivider = 511;

// True when the number, written back into a box, is read as a finite number by the next press. Only
// the few doubles just below the largest one fail: their 15 significant digits round up beyond it.
bool readsBack(double v) {
    return v < 1e308 || (std::isfinite(v) && std::isfinite(TextToNumber(FormatGeneral(v, '.'))));
}

template <class T>
PlanResult<T> failure(Box box, std::string message) {
    PlanResult<T> r;
    r.error = std::move(message);
    r.errorBox = box;
    return r;
}

// A message and the box it names.
struct Fault {
    Box box = Box::Fout;
    std::string message;
};

// How a fixed plan names the boxes in its messages: the window relabels TxtFout in LFM mode, and
// numbers are shown with the separator the boxes use.
struct MessageStyle {
    std::string_view foutLabel = messages::kLabelFout;
    char decimalSeparator = ',';
};

// The bound FpdWanted must exceed for N to fit with Fout: R = Fref / FpdWanted rounded must not pass the
// largest R whose quotient Fout / (Fref / R) still fits 16 bits. None when even R = 1 does not carry Fout.
std::optional<double> fpdWantedAbove(double fref, double fout) {
    const auto fits = [&](double r) {
        const std::optional<std::int16_t> n = FloorQuotient(fout, fref / r);
        return n && *n >= 0;
    };
    // The quotient grows with R; start from the estimate and step down past rounding.
    double r = std::min<double>(kMaxRefDivider, std::floor(32767.5 * fref / fout));
    if (!(r >= 1)) return std::nullopt;
    while (r >= 1 && !fits(r)) --r;
    if (r < 1) return std::nullopt;
    return fref / (r + 0.5);
}

PlanResult<FixedPlan> fixedPlan(double fref, double fpdWanted, double fout, const Selections& sel,
                                const MessageStyle& style) {
    if (!(fref > 0) || !std::isfinite(fref)) return failure<FixedPlan>(Box::Fref, messages::badFref());
    if (!(fpdWanted > 0) || !std::isfinite(fpdWanted)) {
        return failure<FixedPlan>(Box::Fpd, messages::badFpd(fref, style.decimalSeparator));
    }

    FixedPlan p;
    // Decided on the unrounded ratio, so a huge ratio (infinity included) is capped before it could
    // overflow an integer.
    const double ratio = fref / fpdWanted;
    const double r = ratio > kMaxRefDivider ? kMaxRefDivider : roundHalfEven(ratio);
    if (r < 1) return failure<FixedPlan>(Box::Fpd, messages::badFpd(fref, style.decimalSeparator));
    p.R = static_cast<int>(r);
    // Never 0: R is at most twice the ratio (or the ratio exceeds R), so Fpd is at least half of a
    // positive FpdWanted. It can come so close to the largest number that its text reads back as
    // infinity, though, and the next press would refuse it.
    p.fpd = fref / p.R;
    if (!readsBack(p.fpd))
        return failure<FixedPlan>(Box::Fpd, messages::badFpd(fref, style.decimalSeparator));

    // Fout / Fpd may be infinite (a huge Fout or a tiny Fpd): that is beyond 16 bits too.
    const std::optional<std::int16_t> n = FloorQuotient(fout, p.fpd);
    if (!n || *n < 0) {
        // With R held at its largest the PFD frequency asked for is below what the divider gives, and it
        // is what to change when a smaller R would carry Fout: a message about Fout would blame the
        // wrong box.
        if (ratio > kMaxRefDivider) {
            if (const std::optional<double> above = fpdWantedAbove(fref, fout)) {
                return failure<FixedPlan>(
                    Box::Fpd,
                    messages::fpdTooSmallForFout(style.foutLabel, fout, *above, style.decimalSeparator));
            }
        }
        return failure<FixedPlan>(Box::Fout,
                                  messages::badFout(style.foutLabel, p.fpd, style.decimalSeparator));
    }
    p.N = *n;

    // The band follows the requested frequency, not the one the dividers give.
    if (fout <= p.fpd + 1800) {
        p.prescalerCode = 0;
    } else if (fout <= p.fpd + 3600) {
        p.prescalerCode = 1;
    } else {
        p.prescalerCode = 2;
    }
    p.lowBand = p.prescalerCode == 0 ? 1 : 0;

    const double q = fout / p.fpd;
    if (q == std::floor(q)) {
        p.frac = 0;
    } else {
        p.frac = static_cast<std::int32_t>(roundHalfEven(kModulus * (q - p.N)));
    }
    p.foutActual = (static_cast<double>(p.frac) / kModulus + p.N) * p.fpd;

    p.sdmMode = kSdmModeTable.codeFor(sel.dsm);
    p.chargePump = kChargePumpTable.codeFor(sel.icp);
    p.pdPolarity = kPdPolarityTable.codeFor(sel.pdp);
    p.outSelect = kOutSelectTable.codeFor(sel.out);

    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    p.words = {
        makeWord(0x0, u(p.R)),
        makeWord(0x2, u(p.N)),
        makeWord(0x4, static_cast<std::uint32_t>(p.frac)),
        makeWord(0x6, static_cast<std::uint32_t>(kModulus)),
        makeWord(0x8, (u(p.sdmMode) << 16) | (u(p.lowBand) << 14) | (u(p.outSelect) << 9) |
                          (u(p.pdPolarity) << 6) | (u(p.prescalerCode) << 3)),
        makeWord(0xA, u(p.chargePump)),
        makeWord(0xC, 0x00015),
    };
    PlanResult<FixedPlan> result;
    result.value = p;
    return result;
}

// The DIRECT pins divide the reference by a power of two only: the code nearest to R, ties upwards.
// Fref / Fpd is R itself; taking R avoids a quotient like 2.9999999999999996 landing on the wrong side
// of a threshold.
int directRefDivCode(int R) {
    return R >= 6 ? 3 : R >= 3 ? 2 : R >= 2 ? 1 : 0;
}

double directFpd(double fref, int refDivCode) {
    return fref / (1 << refDivCode);
}

PlanResult<DirectPlan> directPlan(double fref, const FixedPlan& fixed, char decimalSeparator) {
    DirectPlan d;
    d.refDivCode = directRefDivCode(fixed.R);
    d.fpdDirect = directFpd(fref, d.refDivCode);
    // FoutActual overflows only within a hair of the largest number (FRAC rounded up there).
    if (!std::isfinite(fixed.foutActual))
        return failure<DirectPlan>(Box::Fout, messages::directFoutTooLarge());
    const double n = roundHalfEven(fixed.foutActual / d.fpdDirect);
    if (!(n <= kMaxDirectDivider)) {
        return failure<DirectPlan>(Box::Fout, messages::badDirectFout(d.fpdDirect, decimalSeparator));
    }
    d.nDirect = static_cast<int>(n);
    d.foutDirect = d.fpdDirect * d.nDirect;
    // NDirect rounded up can carry the product past the largest number.
    if (!readsBack(d.foutDirect)) return failure<DirectPlan>(Box::Fout, messages::directFoutTooLarge());

    // Byte 4 carries INT0 in its top bit and INT7 in its lowest: the low eight bits go out reversed.
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((d.nDirect >> bit) & 1) reversed |= static_cast<std::uint8_t>(0x80u >> bit);
    }
    d.packet = {
        0x0F,
        0x04,
        static_cast<std::uint8_t>(0x06 + 16 * (d.refDivCode & 1) + 32 * ((d.refDivCode >> 1) & 1)),
        static_cast<std::uint8_t>(128 * ((d.nDirect >> 8) & 1)),
        reversed,
        static_cast<std::uint8_t>(0x10 + 2 * fixed.prescalerCode),
    };
    PlanResult<DirectPlan> result;
    result.value = d;
    return result;
}

// Fills `p` as far as it gets and returns the first fault, or none. On a
// fault `p` still holds the corrections made before it (a step pulled down, a deviation), which
// the press shows, since the message may quote them.
std::optional<Fault> lfmPlan(double dev, double step, double time, double fpd, const std::string& repeatText,
                             const std::string& dirText, char decimalSeparator, LfmPlan& p) {
    p = LfmPlan{};
    if (!(step > 0)) return Fault{Box::Step, messages::badStep()};
    if (!(dev > 0)) return Fault{Box::Dev, messages::badDev()};
    if (!(time >= 0)) return Fault{Box::Time, messages::badTime()};
    // Fpd comes from the fixed plan, which never yields anything else; the check keeps a direct
    // caller from dividing by zero.
    if (!(fpd > 0) || !std::isfinite(fpd)) return Fault{Box::Fref, messages::badFref()};

    p.repeat = kRepeatTable.codeFor(repeatText);
    p.down = kDirectionTable.codeFor(dirText);

    // The largest step, and the denominator of the step word.
    const double stepLimit = 1000 * fpd;
    if (!std::isfinite(stepLimit)) return Fault{Box::Fpd, messages::badFpdForSweep()};

    // A step above Fpd would not fit the 20-bit step word; an infinite step lands here too.
    if (step / fpd > 1000) {
        step = stepLimit;
        p.newStep = step;
    }
    const double scaledStep = 16.0 * 65535 * step;
    if (!std::isfinite(scaledStep)) return Fault{Box::Step, messages::stepTooLarge()};
    p.stepWord = static_cast<int>(roundHalfEven(scaledStep / stepLimit));

    // An infinite quotient (a huge deviation) is pulled down to 4095 like any other: with the step
    // below 10^302 the true count is far above 4095 then, and Step x 4095 / 1000 cannot overflow.
    double s = 1000 * dev / step;
    if (!(s > 0)) return Fault{Box::Dev, messages::devTooSmall(step, fpd, decimalSeparator)};
    if (s > kMaxSweepSteps) {
        s = kMaxSweepSteps;
        p.newDev = step * kMaxSweepSteps / 1000;
    }

    // The dwell uses the unrounded step count; the rounded one goes only into the register. An
    // infinite Time x Fpd is still above 255, and 0 / S below 1.
    const double dwell = roundHalfEven(time * fpd / s);
    std::optional<double> newTime;
    if (dwell > kMaxDwell) {
        p.dwell = kMaxDwell;
        newTime = s * kMaxDwell / fpd;
    } else if (!(dwell >= 1)) {
        p.dwell = 1;
        newTime = s / fpd;
    } else {
        p.dwell = static_cast<int>(dwell);
    }
    // The sweep time shown must be a number the next press reads back: not 0 (which would turn into
    // the box's default) and not beyond the largest number.
    if (newTime && !(*newTime > 0))
        return Fault{Box::Dev, messages::devTooSmall(step, fpd, decimalSeparator)};
    if (newTime && !readsBack(*newTime)) return Fault{Box::Fpd, messages::badFpdForSweep()};
    p.newTime = newTime;
    p.sweepSteps = static_cast<int>(roundHalfEven(s));

    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    p.r01 = makeWord(0x1, u(p.stepWord));
    p.r03 = makeWord(0x3, (u(p.sweepSteps) << 8) | u(p.dwell));
    p.r05 = makeWord(0x5, u(4 * p.repeat + 2 * p.down));
    return std::nullopt;
}

}  // namespace

PlanResult<FixedPlan> RunFixedPlan(double fref, double fpdWanted, double fout, const Selections& sel) {
    return fixedPlan(fref, fpdWanted, fout, sel, MessageStyle{});
}

PlanResult<LfmPlan> RunLfmPlan(double dev, double step, double time, double fpd,
                               const std::string& repeatText, const std::string& dirText) {
    LfmPlan p;
    if (std::optional<Fault> fault = lfmPlan(dev, step, time, fpd, repeatText, dirText, ',', p))
        return failure<LfmPlan>(fault->box, std::move(fault->message));
    PlanResult<LfmPlan> result;
    result.value = p;
    return result;
}

PlanResult<DirectPlan> RunDirectPlan(double fref, const FixedPlan& fixed) {
    return directPlan(fref, fixed, ',');
}

std::string_view boxControlName(Box box) {
    switch (box) {
        case Box::Fref:
            return "TxtFref";
        case Box::Fpd:
            return "TxtFpd";
        case Box::Fout:
            return "TxtFout";
        case Box::Dev:
            return "TxtDev";
        case Box::Step:
            return "TxtStep";
        case Box::Time:
            return "TxtTime";
    }
    return "TxtFout";
}

PacketBytes wordPacket(RegisterWord w) {
    const auto b = wordBytes(w);
    PacketBytes p;
    p.count = 4;
    p.bytes = {0x0F, b[0], b[1], b[2], 0, 0};
    return p;
}

WriteDataPlan PlanWriteData(const WriteDataInputs& in, Mode mode, char decimalSeparator) {
    WriteDataPlan plan;
    const auto fail = [&plan](std::string message, std::optional<Box> box) {
        plan.error = std::move(message);
        plan.errorBox = box;
        plan.packets.clear();
        plan.profile = -1;
        return plan;
    };

    // Every box is written back, also when its text did not change: the window then shows exactly
    // what the computation used.
    const std::string fixedTexts[] = {in.fref, in.fpd, in.fout};
    const PreparedGroup fixedGroup = PrepareGroup(fixedTexts, kFixedGroupSpecs);
    plan.writes.push_back({Box::Fref, fixedGroup.texts[0]});
    plan.writes.push_back({Box::Fpd, fixedGroup.texts[1]});
    plan.writes.push_back({Box::Fout, fixedGroup.texts[2]});
    std::copy_n(fixedGroup.values.begin(), 3, plan.fixedInputs.begin());

    const MessageStyle style{mode == Mode::Lfm ? messages::kLabelFoutLfm : messages::kLabelFout,
                             decimalSeparator};
    const Selections sel{in.dsm, in.icp, in.pdp, in.out};
    const PlanResult<FixedPlan> fixedResult =
        fixedPlan(fixedGroup.values[0], fixedGroup.values[1], fixedGroup.values[2], sel, style);
    if (!fixedResult.ok()) return fail(fixedResult.error, fixedResult.errorBox);
    const FixedPlan& fixed = *fixedResult.value;
    plan.fixed = fixed;
    plan.writes.push_back({Box::Fpd, FormatGeneral(fixed.fpd, decimalSeparator)});

    if (mode == Mode::Direct) {
        const PlanResult<DirectPlan> direct = directPlan(fixedGroup.values[0], fixed, decimalSeparator);
        // The PFD frequency of the pins is known before any fault of the divider, and a message
        // quotes it: the box shows it too.
        const double fpdDirect = directFpd(fixedGroup.values[0], directRefDivCode(fixed.R));
        plan.writes.push_back({Box::Fpd, FormatGeneral(fpdDirect, decimalSeparator)});
        if (!direct.ok()) return fail(direct.error, direct.errorBox);
        plan.writes.push_back({Box::Fout, FormatGeneral(direct.value->foutDirect, decimalSeparator)});
        plan.direct = direct.value;
        PacketBytes pins;
        pins.count = 6;
        pins.bytes = direct.value->packet;
        plan.packets.push_back(pins);
        return plan;
    }

    // A profile outside 0..31 has no write-profile word (its number would run into the address
    // nibble), so the press stops before a single word is queued.
    const std::optional<int> profile = ParseProfileNumber(in.recProfile);
    if (!profile) return fail(messages::badRecProfile(), std::nullopt);
    plan.profile = *profile;
    plan.packets.push_back(wordPacket(writeProfileWord(*profile, kTriggerTable.codeFor(in.trig))));
    for (RegisterWord w : fixed.words) plan.packets.push_back(wordPacket(w));

    if (mode == Mode::Lfm) {
        const std::string lfmTexts[] = {in.dev, in.step, in.time};
        const PreparedGroup lfmGroup = PrepareGroup(lfmTexts, kLfmGroupSpecs);
        plan.writes.push_back({Box::Dev, lfmGroup.texts[0]});
        plan.writes.push_back({Box::Step, lfmGroup.texts[1]});
        plan.writes.push_back({Box::Time, lfmGroup.texts[2]});
        std::copy_n(lfmGroup.values.begin(), 3, plan.lfmInputs.begin());
        LfmPlan l;
        const std::optional<Fault> fault = lfmPlan(lfmGroup.values[0], lfmGroup.values[1], lfmGroup.values[2],
                                                   fixed.fpd, in.repeat, in.dir, decimalSeparator, l);
        if (l.newStep) plan.writes.push_back({Box::Step, FormatGeneral(*l.newStep, decimalSeparator)});
        if (l.newDev) plan.writes.push_back({Box::Dev, FormatGeneral(*l.newDev, decimalSeparator)});
        if (fault) return fail(fault->message, fault->box);
        if (l.newTime) plan.writes.push_back({Box::Time, FormatGeneral(*l.newTime, decimalSeparator)});
        plan.lfm = l;
        plan.packets.push_back(wordPacket(l.r01));
        plan.packets.push_back(wordPacket(l.r03));
        plan.packets.push_back(wordPacket(l.r05));
    } else {
        // Fixed mode clears the sweep registers, or the profile would keep sweeping from an earlier LFM
        // write.
        for (RegisterWord w : {RegisterWord{0x100000}, RegisterWord{0x300000}, RegisterWord{0x500000}}) {
            plan.packets.push_back(wordPacket(w));
        }
    }
    return plan;
}

}  // namespace chip
