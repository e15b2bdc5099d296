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

template <class T>
PlanResult<T> failure(std::string message) {
    PlanResult<T> r;
    r.error = std::move(message);
    return r;
}

// How a fixed plan names the boxes in its messages: the window relabels TxtFout in LFM mode, and
// numbers are shown with the separator the boxes use.
struct MessageStyle {
    std::string_view foutLabel = messages::kLabelFout;
    char decimalSeparator = ',';
};

PlanResult<FixedPlan> fixedPlan(double fref, double fpdWanted, double fout, const Selections& sel,
                                const MessageStyle& style) {
    // The bounds keep every product and quotient below finite and non-zero, up to the LFM plan's.
    if (!(fref >= messages::kMinReference && fref <= messages::kMaxInputValue)) {
        return failure<FixedPlan>(messages::badFref(style.decimalSeparator));
    }
    if (!(fpdWanted > 0) || !std::isfinite(fpdWanted)) {
        return failure<FixedPlan>(messages::badFpd(fref, style.decimalSeparator));
    }

    FixedPlan p;
    // Decided on the unrounded ratio, so a huge ratio is capped before it could overflow an integer.
    const double ratio = fref / fpdWanted;
    const double r = ratio > kMaxRefDivider ? kMaxRefDivider : roundHalfEven(ratio);
    if (r < 1) return failure<FixedPlan>(messages::badFpd(fref, style.decimalSeparator));
    p.R = static_cast<int>(r);
    p.fpd = fref / p.R;

    const std::optional<std::int16_t> n = FloorQuotient(fout, p.fpd);
    if (!n || *n < 0) {
        return failure<FixedPlan>(messages::badFout(style.foutLabel, p.fpd, style.decimalSeparator));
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

PlanResult<DirectPlan> directPlan(double fref, const FixedPlan& fixed, char decimalSeparator) {
    DirectPlan d;
    // Fref / Fpd is R itself; taking R avoids a quotient like 2.9999999999999996 landing on the
    // wrong side of a threshold.
    const int q = fixed.R;
    d.refDivCode = q >= 6 ? 3 : q >= 3 ? 2 : q >= 2 ? 1 : 0;
    d.fpdDirect = fref / (1 << d.refDivCode);
    const double n = roundHalfEven(fixed.foutActual / d.fpdDirect);
    if (!(n <= kMaxDirectDivider)) {
        return failure<DirectPlan>(messages::badDirectFout(d.fpdDirect, decimalSeparator));
    }
    d.nDirect = static_cast<int>(n);
    d.foutDirect = d.fpdDirect * d.nDirect;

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

}  // namespace

PlanResult<FixedPlan> RunFixedPlan(double fref, double fpdWanted, double fout, const Selections& sel) {
    return fixedPlan(fref, fpdWanted, fout, sel, MessageStyle{});
}

PlanResult<LfmPlan> RunLfmPlan(double dev, double step, double time, double fpd,
                               const std::string& repeatText, const std::string& dirText) {
    if (!(step > 0)) return failure<LfmPlan>(messages::badStep());
    if (!(dev > 0)) return failure<LfmPlan>(messages::badDev());
    if (!(time >= 0)) return failure<LfmPlan>(messages::badTime());
    if (step > messages::kMaxInputValue) return failure<LfmPlan>(messages::tooLarge(messages::kLabelStep));
    if (dev > messages::kMaxInputValue) return failure<LfmPlan>(messages::tooLarge(messages::kLabelDev));
    if (time > messages::kMaxInputValue) return failure<LfmPlan>(messages::tooLarge(messages::kLabelTime));
    // Fpd comes from the fixed plan, which never yields anything else; the check keeps a direct
    // caller from dividing by zero.
    if (!(fpd > 0) || !std::isfinite(fpd)) return failure<LfmPlan>(messages::badFref());

    LfmPlan p;
    p.repeat = kRepeatTable.codeFor(repeatText);
    p.down = kDirectionTable.codeFor(dirText);

    // A step above Fpd would not fit the 20-bit step word; an infinite step lands here too.
    if (step / fpd > 1000) {
        step = 1000 * fpd;
        p.newStep = step;
    }
    const double w = 16.0 * 65535 * step / (1000 * fpd);
    p.stepWord = static_cast<int>(roundHalfEven(w));

    double s = 1000 * dev / step;
    if (s > kMaxSweepSteps) {
        s = kMaxSweepSteps;
        p.newDev = step * kMaxSweepSteps / 1000;
    }

    // The dwell uses the unrounded step count; the rounded one goes only into the register.
    const double dwell = roundHalfEven(time * fpd / s);
    if (dwell > kMaxDwell) {
        p.dwell = kMaxDwell;
        p.newTime = s * kMaxDwell / fpd;
    } else if (!(dwell >= 1)) {  // also 0 / 0 for a zero time over a vanishing step count
        p.dwell = 1;
        p.newTime = s / fpd;
    } else {
        p.dwell = static_cast<int>(dwell);
    }
    p.sweepSteps = static_cast<int>(roundHalfEven(s));

    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    p.r01 = makeWord(0x1, u(p.stepWord));
    p.r03 = makeWord(0x3, (u(p.sweepSteps) << 8) | u(p.dwell));
    p.r05 = makeWord(0x5, u(4 * p.repeat + 2 * p.down));
    PlanResult<LfmPlan> result;
    result.value = p;
    return result;
}

PlanResult<DirectPlan> RunDirectPlan(double fref, const FixedPlan& fixed) {
    return directPlan(fref, fixed, ',');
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
    const auto fail = [&plan](std::string message) {
        plan.error = std::move(message);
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
    if (!fixedResult.ok()) return fail(fixedResult.error);
    const FixedPlan& fixed = *fixedResult.value;
    plan.fixed = fixed;
    plan.writes.push_back({Box::Fpd, FormatGeneral(fixed.fpd, decimalSeparator)});

    if (mode == Mode::Direct) {
        const PlanResult<DirectPlan> direct = directPlan(fixedGroup.values[0], fixed, decimalSeparator);
        if (!direct.ok()) return fail(direct.error);
        plan.writes.push_back({Box::Fpd, FormatGeneral(direct.value->fpdDirect, decimalSeparator)});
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
    if (!profile) return fail(messages::badRecProfile());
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
        const PlanResult<LfmPlan> lfm = RunLfmPlan(lfmGroup.values[0], lfmGroup.values[1], lfmGroup.values[2],
                                                   fixed.fpd, in.repeat, in.dir);
        if (!lfm.ok()) return fail(lfm.error);
        const LfmPlan& l = *lfm.value;
        plan.lfm = l;
        if (l.newStep) plan.writes.push_back({Box::Step, FormatGeneral(*l.newStep, decimalSeparator)});
        if (l.newDev) plan.writes.push_back({Box::Dev, FormatGeneral(*l.newDev, decimalSeparator)});
        if (l.newTime) plan.writes.push_back({Box::Time, FormatGeneral(*l.newTime, decimalSeparator)});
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
