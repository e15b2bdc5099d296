// Fuzzes the numeric boxes and the whole "Записать данные" computation.
//
// The input is first one text for the cleaning passes. It is then cut at '\n' into the texts of
// the window: TxtFref, TxtFpd, TxtFout, TxtDev, TxtStep, TxtTime, then the lists CBoxDSM, CBoxIcp,
// CBoxPDP, CBoxOUT, CBoxTrig, CBoxRecP, CBoxRepeat, CBoxDir. Missing fields keep the window's initial
// texts. A list field of exactly one byte picks one of the list's items (or, past the last one, a
// text that matches none), so the fuzzer reaches every code without having to guess Cyrillic texts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
#include "chip/plans.h"
#include "chip/register_words.h"
#include "fuzz_support.h"

namespace {

using chip::Box;
using chip::Mode;
using chip::PacketBytes;
using chip::WriteDataInputs;
using chip::WriteDataPlan;

bool isSeparator(char c) {
    return c == ',' || c == '.';
}

const char* modeName(Mode m) {
    switch (m) {
        case Mode::Fixed:
            return "fixed";
        case Mode::Lfm:
            return "LFM";
        case Mode::Direct:
            return "DIRECT";
    }
    return "?";
}

std::string describe(const WriteDataInputs& in, Mode mode, char separator) {
    std::string s = std::string("mode ") + modeName(mode) + ", separator '" + separator + "', texts [" +
                    in.fref + "] [" + in.fpd + "] [" + in.fout + "] [" + in.dev + "] [" + in.step + "] [" +
                    in.time + "] [" + in.dsm + "] [" + in.icp + "] [" + in.pdp + "] [" + in.out + "] [" +
                    in.trig + "] [" + in.recProfile + "] [" + in.repeat + "] [" + in.dir + "]";
    return s;
}

std::string describePackets(const std::vector<PacketBytes>& packets) {
    std::string s;
    for (const PacketBytes& p : packets) s += " {" + fuzz::hexBytes(p.bytes.data(), p.count) + "}";
    return s;
}

/// A list text from its field: one byte chooses an item, anything else is taken as typed.
std::string listText(const std::vector<std::string>& fields, std::size_t i, const chip::CodeTable& table,
                     std::string_view initial) {
    if (i >= fields.size()) return std::string(initial);
    const std::string& f = fields[i];
    if (f.size() != 1) return f;
    const std::size_t pick = static_cast<unsigned char>(f[0]) % (table.rows.size() + 1);
    return pick < table.rows.size() ? std::string(table.rows[pick].text) : std::string("нет такого");
}

WriteDataInputs inputsFrom(const std::vector<std::string>& f) {
    WriteDataInputs in;
    in.fref = fuzz::fieldOr(f, 0, "50");
    in.fpd = fuzz::fieldOr(f, 1, "25");
    in.fout = fuzz::fieldOr(f, 2, "3600");
    in.dev = fuzz::fieldOr(f, 3, "10");
    in.step = fuzz::fieldOr(f, 4, "500");
    in.time = fuzz::fieldOr(f, 5, "50");
    in.dsm = listText(f, 6, chip::kSdmModeTable, "Дробный - SDM3");
    in.icp = listText(f, 7, chip::kChargePumpTable, "5 мА");
    in.pdp = listText(f, 8, chip::kPdPolarityTable, "-");
    in.out = listText(f, 9, chip::kOutSelectTable, "Сигнал захвата (Lock)");
    in.trig = listText(f, 10, chip::kTriggerTable, "Запуск от МК");
    in.recProfile = fuzz::fieldOr(f, 11, "00");
    in.repeat = listText(f, 12, chip::kRepeatTable, "Повторять");
    in.dir = listText(f, 13, chip::kDirectionTable, "Вверх по частоте");
    return in;
}

/// The cleaning passes and the conversion on one arbitrary text.
void checkCleaning(std::string_view raw) {
    const std::string once = chip::CleanNumberText(raw);
    // One pass can leave a separator in front («x.5» gives «.5») or nothing at all («x.» loses its
    // separator only after the empty check); the second pass mends both.
    FUZZ_CHECK(once.empty() || chip::isCleanNumberText(once) ||
                   (isSeparator(once[0]) && chip::isCleanNumberText("0" + once)),
               "one pass gave [" + once + "]");
    const std::string twice = chip::CleanNumberText(once);
    FUZZ_CHECK(chip::isCleanNumberText(twice), "two passes gave [" + twice + "]");
    const std::string thrice = chip::CleanNumberText(twice);
    FUZZ_CHECK(thrice == twice, "a third pass changed [" + twice + "] into [" + thrice + "]");

    const double v = chip::TextToNumber(twice);
    FUZZ_CHECK(!std::isnan(v) && v >= 0, "[" + twice + "] converted to " + std::to_string(v));
    // Either separator reads the same, whatever the locale.
    std::string swapped = twice;
    for (char& c : swapped) {
        if (c == ',')
            c = '.';
        else if (c == '.')
            c = ',';
    }
    FUZZ_CHECK(chip::TextToNumber(swapped) == v, "[" + twice + "] and [" + swapped + "] differ");
}

constexpr std::array<unsigned, 11> kWordOrder{0x7, 0x0, 0x2, 0x4, 0x6, 0x8, 0xA, 0xC, 0x1, 0x3, 0x5};

/// The eleven words of the fixed and LFM modes: each on the address it is meant for, each field in range.
void checkRegisterWords(const WriteDataPlan& plan, Mode mode, const std::string& ctx) {
    FUZZ_CHECK(plan.packets.size() == kWordOrder.size(), ctx + " packets" + describePackets(plan.packets));
    for (std::size_t i = 0; i < kWordOrder.size(); ++i) {
        const PacketBytes& p = plan.packets[i];
        const std::string where = ctx + " packet " + std::to_string(i) + describePackets(plan.packets);
        FUZZ_CHECK(p.count == 4 && p.bytes[0] == 0x0F, where);
        FUZZ_CHECK(unsigned(p.bytes[1] >> 4) == kWordOrder[i], where);
        const std::uint32_t data =
            (std::uint32_t(p.bytes[1] & 0xF) << 16) | (std::uint32_t(p.bytes[2]) << 8) | p.bytes[3];
        switch (kWordOrder[i]) {
            case 0x7:
                FUZZ_CHECK((data & ~((0x1Fu << 14) | 1u)) == 0, where);
                break;
            case 0x0:
                FUZZ_CHECK(data >= 1 && data <= 16383, where);
                break;
            case 0x2:
                FUZZ_CHECK(data <= 32767, where);
                break;
            case 0x4:
                FUZZ_CHECK(data <= 65535, where);
                break;
            case 0x6:
                FUZZ_CHECK(data == 0xFFFF, where);
                break;
            case 0x8: {
                FUZZ_CHECK((data & ~((7u << 16) | (1u << 14) | (7u << 9) | (1u << 6) | (3u << 3))) == 0,
                           where);
                const unsigned sdm = (data >> 16) & 7, prescaler = (data >> 3) & 3,
                               lowBand = (data >> 14) & 1;
                FUZZ_CHECK(sdm != 3 && sdm != 5, where);
                FUZZ_CHECK(prescaler <= 2 && lowBand == (prescaler == 0 ? 1u : 0u), where);
                break;
            }
            case 0xA:
                FUZZ_CHECK(data == 0 || data == 1 || data == 3 || data == 5 || data == 7, where);
                break;
            case 0xC:
                FUZZ_CHECK(data == 0x15, where);
                break;
            case 0x1:
                FUZZ_CHECK(mode == Mode::Lfm ? data <= 0xFFFF0 : data == 0, where);
                break;
            case 0x3:
                FUZZ_CHECK(mode == Mode::Lfm ? (data & 0xFF) >= 1 : data == 0, where);
                break;
            case 0x5:
                FUZZ_CHECK(mode == Mode::Lfm ? (data & ~6u) == 0 : data == 0, where);
                break;
        }
    }
}

/// The one DIRECT pin packet: 0F 04, then the constant bits and the fields where they belong.
void checkPinPacket(const WriteDataPlan& plan, const std::string& ctx) {
    FUZZ_CHECK(plan.packets.size() == 1, ctx + " packets" + describePackets(plan.packets));
    const PacketBytes& p = plan.packets[0];
    const std::string where = ctx + " packet" + describePackets(plan.packets);
    FUZZ_CHECK(p.count == 6 && p.bytes[0] == 0x0F && p.bytes[1] == 0x04, where);
    FUZZ_CHECK((p.bytes[2] & ~0x30) == 0x06, where);
    FUZZ_CHECK((p.bytes[3] & 0x7F) == 0, where);
    FUZZ_CHECK(p.bytes[5] == 0x10 || p.bytes[5] == 0x12 || p.bytes[5] == 0x14, where);
}

/// The inputs with every box's text replaced by the last text the press wrote into it.
WriteDataInputs afterPress(WriteDataInputs in, const WriteDataPlan& plan) {
    for (const chip::TextWrite& w : plan.writes) {
        switch (w.box) {
            case Box::Fref:
                in.fref = w.text;
                break;
            case Box::Fpd:
                in.fpd = w.text;
                break;
            case Box::Fout:
                in.fout = w.text;
                break;
            case Box::Dev:
                in.dev = w.text;
                break;
            case Box::Step:
                in.step = w.text;
                break;
            case Box::Time:
                in.time = w.text;
                break;
        }
    }
    return in;
}

/// True when every number the press works with lies where a double keeps its full precision through the
/// plans' products and quotients. Far outside (a step of 1e-321 kHz against a reference of 1e82 MHz) they
/// fall into the subnormal range and lose digits, and the texts written back carry that loss: the step
/// count pulled down to 4095 writes back a deviation that then gives 4086 steps.
bool withinFullPrecision(const WriteDataInputs& in, Mode mode) {
    std::vector<double> values;
    const std::string fixedTexts[] = {in.fref, in.fpd, in.fout};
    for (double v : chip::PrepareGroup(fixedTexts, chip::kFixedGroupSpecs).values) values.push_back(v);
    if (mode == Mode::Lfm) {
        const std::string lfmTexts[] = {in.dev, in.step, in.time};
        for (double v : chip::PrepareGroup(lfmTexts, chip::kLfmGroupSpecs).values) values.push_back(v);
    }
    return std::all_of(values.begin(), values.end(),
                       [](double v) { return v == 0 || (v >= 1e-100 && v <= 1e100); });
}

/// A press may refuse only an input the arithmetic cannot take: the box its message names must hold a
/// value beyond what that message promises to accept. Checked in long double on the prepared values,
/// with a relative slack of 1e-9 for the rounding of the press.
void checkRefusal(const WriteDataInputs& in, const WriteDataPlan& plan, Mode mode, const std::string& ctx) {
    using L = long double;
    constexpr L slack = 1e-9L;
    const auto names = [&plan](std::string_view label) {
        return plan.error.find(label) != std::string::npos;
    };
    const auto zeroOrInfinite = [](L v) { return v == 0 || std::isinf(v); };
    const L fref = plan.fixedInputs[0], fpdWanted = plan.fixedInputs[1], fout = plan.fixedInputs[2];
    const std::string why = ctx + " refused: " + plan.error;
    namespace m = chip::messages;

    if (!plan.fixed) {
        // The fixed plan: a zero or infinite frequency, a divider R of 0, a PFD frequency whose text
        // would read back as infinity, or N of 32767.5 and more.
        if (names(m::kLabelFref)) {
            FUZZ_CHECK(zeroOrInfinite(fref), why);
            return;
        }
        FUZZ_CHECK(!zeroOrInfinite(fref), why + " (not naming the reference)");
        const L ratio = fref / fpdWanted;
        const std::string_view foutLabel = mode == Mode::Lfm ? m::kLabelFoutLfm : m::kLabelFout;
        if (names(m::kLabelFpd) && names(foutLabel)) {
            // R held at its largest leaves N beyond 16 bits; the bound named must be one that carries Fout.
            FUZZ_CHECK(ratio >= 16383 * (1 - slack) && fout * 16383 / fref >= 32767.5L * (1 - slack), why);
            const std::string marker = "нужно число больше ";
            const std::size_t at = plan.error.rfind(marker);
            FUZZ_CHECK(at != std::string::npos, why);
            std::string bound = plan.error.substr(at + marker.size());
            if (!bound.empty() && bound.back() == '.') bound.pop_back();
            std::replace(bound.begin(), bound.end(), ',', '.');
            const double above = std::strtod(bound.c_str(), nullptr) * (1 + 1e-9);
            const chip::Selections sel{in.dsm, in.icp, in.pdp, in.out};
            FUZZ_CHECK(
                chip::RunFixedPlan(static_cast<double>(fref), above, static_cast<double>(fout), sel).ok(),
                why + " (the bound named does not carry Fout)");
            return;
        }
        if (names(m::kLabelFpd)) {
            FUZZ_CHECK(zeroOrInfinite(fpdWanted) || ratio <= 0.5L * (1 + slack) || fref >= 1.79769313486e308L,
                       why);
            return;
        }
        // The largest divider the press can have taken (a ratio at or within a hair of a tie may round
        // either way: 5.5 rounds to 6) gives the smallest PFD frequency and the largest N; even that
        // must be beyond 16 bits. Not the floor of the ratio: 1 / 0.1 is a hair below 10 in long double,
        // but the press's double quotient is 10 exactly.
        const L r = std::clamp<L>(std::floor(ratio * (1 + slack) + 0.5L), 1, 16383);
        FUZZ_CHECK(names(foutLabel) && (std::isinf(fout) || fout * r / fref >= 32767.5L * (1 - slack)), why);
        return;
    }

    const L fpd = plan.fixed->fpd;
    if (mode == Mode::Direct) {
        // NDirect beyond the nine pins, or a frequency the pins select beyond the largest number.
        const int code = plan.fixed->R >= 6 ? 3 : plan.fixed->R >= 3 ? 2 : plan.fixed->R >= 2 ? 1 : 0;
        const L fpdDirect = fref / (1 << code);
        FUZZ_CHECK(names(m::kLabelFout) &&
                       (plan.fixed->foutActual / fpdDirect >= 511.5L * (1 - slack) || fout >= 1e308L),
                   why);
        // The box shows the PFD frequency of the pins that the message quotes.
        FUZZ_CHECK(!plan.writes.empty() && plan.writes.back().box == Box::Fpd, why);
        return;
    }
    if (names(m::kLabelRecProfile)) {
        FUZZ_CHECK(!chip::ParseProfileNumber(in.recProfile), why);
        return;
    }
    FUZZ_CHECK(mode == Mode::Lfm, why);
    const L dev = plan.lfmInputs[0], step = plan.lfmInputs[1];
    const L cutStep = step / fpd > 1000 ? 1000 * fpd : step;
    if (names(m::kLabelStep)) {
        FUZZ_CHECK(step == 0 || cutStep >= 1e302L, why);
    } else if (names(m::kLabelDev)) {
        // The bound the message gives: 10^(ceil(log10(Step) + max(0, log10(Fpd))) - 325).
        const L digits = std::ceil(std::log10(cutStep) + std::max<L>(0, std::log10(fpd)) + slack);
        FUZZ_CHECK(dev == 0 || dev < std::pow(10.0L, digits - 325), why);
    } else {
        FUZZ_CHECK(names(m::kLabelFpd) && (fpd >= 1e305L * (1 - slack) || fpd < 1e-302L * (1 + slack)), why);
    }
}

void checkPress(const WriteDataInputs& in, Mode mode, char separator) {
    const std::string ctx = describe(in, mode, separator);
    const WriteDataPlan plan = chip::PlanWriteData(in, mode, separator);

    for (const chip::TextWrite& w : plan.writes) {
        FUZZ_CHECK(chip::isCleanNumberText(w.text), ctx + " wrote back [" + w.text + "]");
        const bool lfmBox = w.box == Box::Dev || w.box == Box::Step || w.box == Box::Time;
        FUZZ_CHECK(mode == Mode::Lfm || !lfmBox, ctx + " wrote an LFM box [" + w.text + "]");
    }
    if (!plan.ok()) {
        // A press either sends its whole sequence or nothing.
        FUZZ_CHECK(plan.packets.empty(), ctx + " error and packets" + describePackets(plan.packets));
        checkRefusal(in, plan, mode, ctx);
        return;
    }
    if (mode == Mode::Direct) {
        checkPinPacket(plan, ctx);
    } else {
        checkRegisterWords(plan, mode, ctx);
    }

    // The texts a press leaves in the boxes are the next press's input: our own output must never
    // be refused, and pressing again must send the same packets.
    const WriteDataInputs again = afterPress(in, plan);
    // A box left holding the literal "0" takes its default on the next press, so the press after it
    // works on other numbers and the fixed point ends there. One way leads to it, reported, and this
    // checks that it stays the only one: DIRECT with NDirect 0 (Fout below half of FpdDirect, «50,2»,
    // «35», «20»): TxtFout shows «0», the next press works on 1500 MHz. (A sweep time too small to be
    // a number is refused, not written back as «0».)
    std::map<Box, std::string> left;
    for (const chip::TextWrite& w : plan.writes) left[w.box] = w.text;
    for (const auto& [box, text] : left) {
        if (text != "0") continue;
        const auto& b = plan.packets[0].bytes;
        const bool directZero = mode == Mode::Direct && box == Box::Fout && b[3] == 0 && b[4] == 0;
        FUZZ_CHECK(directZero, ctx + " left a box holding \"0\"" + describePackets(plan.packets));
        return;
    }
    const WriteDataPlan second = chip::PlanWriteData(again, mode, separator);
    const std::string ctx2 = ctx + "; second press on " + describe(again, mode, separator);
    FUZZ_CHECK(second.ok(), ctx2 + " refused: " + second.error);
    const std::string both =
        ctx2 + " first" + describePackets(plan.packets) + " second" + describePackets(second.packets);
    FUZZ_CHECK(second.packets.size() == plan.packets.size(), both);
    const bool exact = withinFullPrecision(in, mode);
    if (!exact) {
        // Our own output must still be accepted, also the second time.
        const WriteDataPlan thirdPlan = chip::PlanWriteData(afterPress(again, second), mode, separator);
        FUZZ_CHECK(thirdPlan.ok(), ctx2 + "; third press refused: " + thirdPlan.error);
        return;
    }
    const bool stepRewritten = std::count_if(plan.writes.begin(), plan.writes.end(),
                                             [](const chip::TextWrite& w) { return w.box == Box::Step; }) > 1;
    if (mode == Mode::Direct) {
        // The prescaler code in byte 5 is chosen from the requested Fout and the fractional plan's Fpd,
        // but the press writes back the frequencies the pins really give. Near a band edge the second
        // press picks another band («3625,5» with Fpd 25 sends 0x14, the «3625» it leaves behind 0x12).
        const PacketBytes& p1 = plan.packets[0];
        const PacketBytes& p2 = second.packets[0];
        FUZZ_CHECK(
            p1.count == p2.count && std::equal(p1.bytes.begin(), p1.bytes.begin() + 5, p2.bytes.begin()),
            both);
    } else if (mode == Mode::Lfm && stepRewritten) {
        // A step pulled down to 1000 x Fpd goes back into TxtStep with 15 significant digits, a hair
        // off the value the press used. Where the step count or the dwell was an exact tie (Fref 10,
        // Fpd 3, deviation 55, step 22000: S = 16.5 gives 16, the written-back step then gives
        // 16.500000000000016 and 17), the second press rounds it the other way. Only those two fields.
        for (std::size_t i = 0; i < plan.packets.size(); ++i) {
            if (i == 9) continue;
            FUZZ_CHECK(plan.packets[i] == second.packets[i], both);
        }
        const auto& b1 = plan.packets[9].bytes;
        const auto& b2 = second.packets[9].bytes;
        const int steps1 = ((b1[1] & 0xF) << 8) | b1[2], steps2 = ((b2[1] & 0xF) << 8) | b2[2];
        FUZZ_CHECK(b1[1] >> 4 == 3 && b2[1] >> 4 == 3 && std::abs(steps1 - steps2) <= 1 &&
                       std::abs(int(b1[3]) - int(b2[3])) <= 1,
                   both);
    } else {
        FUZZ_CHECK(second.packets == plan.packets, both);
    }

    // From the second press on nothing may move any more.
    const WriteDataInputs third = afterPress(again, second);
    const WriteDataPlan thirdPlan = chip::PlanWriteData(third, mode, separator);
    const std::string ctx3 = ctx2 + "; third press on " + describe(third, mode, separator);
    FUZZ_CHECK(thirdPlan.ok(), ctx3 + " refused: " + thirdPlan.error);
    FUZZ_CHECK(thirdPlan.packets == second.packets, ctx3 + " second" + describePackets(second.packets) +
                                                        " third" + describePackets(thirdPlan.packets));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    checkCleaning(text);

    const WriteDataInputs in = inputsFrom(fuzz::splitFields(text, '\n'));
    for (Mode mode : {Mode::Fixed, Mode::Lfm, Mode::Direct}) {
        for (char separator : {',', '.'}) checkPress(in, mode, separator);
    }
    return 0;
}
