// The handlers that reach the board: "Записать данные", "Включить профиль", the chip's power,
// "Внеш.", the reference option, and the register map's two profile buttons over the window's state.
#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
#include "ops/request.h"
#include "panel/panel_logic.h"
#include "regmap/register_map.h"

namespace panel {

namespace {

std::string byteBoxName(std::uint8_t address, int byte) {
    return "TxtR" + regmap::addressText(address) + std::to_string(byte);
}

/// The map's rows as the window holds them.
class StateMap final : public regmap::MapView {
  public:
    explicit StateMap(PanelLogic& window) : window_(window) {}

    regmap::RowTexts rowTexts(std::uint8_t address) const override {
        regmap::RowTexts t;
        for (int k = 0; k < 3; ++k) t[k] = window_.text(byteBoxName(address, k + 1));
        return t;
    }
    bool rowTicked(std::uint8_t address) const override {
        return window_.control("CBoxReg" + regmap::addressText(address)).checked;
    }
    void setRowTexts(std::uint8_t address, const regmap::RowTexts& texts) override {
        for (int k = 0; k < 3; ++k) window_.setText(byteBoxName(address, k + 1), texts[k]);
    }
    std::string profileListText() const override { return window_.text("CBoxREG"); }
    std::string triggerText() const override { return window_.text("CBoxTrig"); }

  private:
    PanelLogic& window_;
};

}  // namespace

std::string PanelLogic::listRefusal(chip::Mode mode) const {
    // In DIRECT mode the pins decide: the locked lists only label them and reach no register.
    if (mode == chip::Mode::Direct) return {};
    for (const ops::InputKey& key : ops::inputKeys()) {
        if (key.kind != ops::InputKind::List || key.list == ops::ListId::RecProfile) continue;
        if (key.lfmOnly && mode != chip::Mode::Lfm) continue;
        if (ops::Resolved item = ops::exactListItem(key.list, text(key.control)); !item.ok())
            return item.error;
    }
    return {};
}

void PanelLogic::BtnSave_Click() {
    const chip::Mode mode = currentMode();
    // A text that is no item would reach the chip as the field's code 0, another setting than the one the
    // list shows: the press stops before anything is computed or sent.
    if (const std::string refusal = listRefusal(mode); !refusal.empty()) {
        finish(ops_.refuse(refusal), {});
        return;
    }
    const chip::WriteDataInputs in{
        .fref = text("TxtFref"),
        .fpd = text("TxtFpd"),
        .fout = text("TxtFout"),
        .dsm = text("CBoxDSM"),
        .icp = text("CBoxIcp"),
        .pdp = text("CBoxPDP"),
        .trig = text("CBoxTrig"),
        .out = text("CBoxOUT"),
        .recProfile = text("CBoxRecP"),
        .dev = text("TxtDev"),
        .step = text("TxtStep"),
        .time = text("TxtTime"),
        .repeat = text("CBoxRepeat"),
        .dir = text("CBoxDir"),
    };
    // Every word, the LFM ones included, is computed before the connection opens, so a press
    // sends either its whole sequence or, when an input has no defined word, nothing at all.
    const chip::WriteDataPlan plan = chip::PlanWriteData(in, mode, decimalSeparator());
    for (const chip::TextWrite& w : plan.writes) setText(chip::boxControlName(w.box), w.text);
    const ops::Outcome outcome = ops_.writeData(plan);
    // What the chip really got, which the boxes (holding what was typed) do not say: the actual
    // frequency and sweep, from the same report pll-ctl prints.
    finish(outcome, outcome.ok()
                        ? ops::writeSummary(ops::makePlanReport(plan, mode), outcome.sent, decimalSeparator())
                        : std::string());
}

void PanelLogic::BtnAct_Click() {
    const auto profile = chip::ParseProfileNumber(text("CBoxActP"));
    if (!profile) {
        finish(ops_.refuse(chip::messages::badActProfile()), {});
        return;
    }
    finish(ops_.activateProfile(*profile), "Работает профиль " + ops::twoDigits(*profile));
}

void PanelLogic::BtnPWR_Click() {
    const bool switchOff = text("BtnPWR") == kPowerOffCaption;
    // The caption is the only record of the chip's power, as the board never reports it back: it
    // flips only once the packet has reached the board, so with no board it keeps telling the truth.
    const ops::Outcome outcome = ops_.power(!switchOff);
    if (outcome.ok()) {
        setText("BtnPWR", switchOff ? kPowerOnCaption : kPowerOffCaption);
        setBackColor("BtnPWR", switchOff ? kPowerOffColor : kButtonFace);
    }
    finish(outcome, switchOff ? "Питание выключено" : "Питание включено");
}

void PanelLogic::CBoxExtREF_Click() {
    // Without the external generator the board's own 50 MHz oscillator is the reference.
    if (!control("CBoxExtREF").checked) setText("TxtFref", entry("TxtFref").row->text);
    setEnabled({"TxtFref"}, true);
}

void PanelLogic::CBoxExtDIRECT_Click() {
    const bool ticked = control("CBoxExtDIRECT").checked;
    const ops::Outcome outcome = ops_.externalControl(ticked, [&] {
        if (ticked) {
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"}, false);
        } else {
            // BtnPWR stays locked until a mode button frees it.
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "TxtFpd"}, true);
        }
    });
    if (board_.ended()) return;
    finish(outcome, ticked ? "Плата передана внешнему управлению DIRECT"
                           : "Флажок «Внеш.» снят: плате ничего не отправлено");
}

void PanelLogic::BtnWrProf_Click() {
    StateMap map(*this);
    const ops::Outcome outcome = regmap::WriteProfile(map, ops_);
    if (!outcome.ok()) return finish(outcome, {});
    // Where the words went and which profile runs now, which the list alone does not say: a ticked
    // row 07 chooses the profile, a ticked row 09 makes one the running profile.
    auto profileOfRow = [&](std::uint8_t address) {
        const regmap::RowTexts t = map.rowTexts(address);
        return ops::twoDigits(static_cast<int>(regmap::hexWord(t[0] + t[1] + t[2]) >> 14) & 0x1F);
    };
    std::string done = map.rowTicked(0x7)
                           ? "Записано в профиль " + profileOfRow(0x7) + " (строка Reg07)"
                           : "Записано в профиль " +
                                 ops::twoDigits(*regmap::profileNumber(map.profileListText())) +
                                 " (из списка)";
    if (map.rowTicked(0x0)) {
        const regmap::RowTexts t = map.rowTexts(0x0);
        if (std::string effect = ops::rawWordEffect(0x0, regmap::hexWord(t[0] + t[1] + t[2]));
            !effect.empty()) {
            done += "; строка Reg00: " + effect;
        }
    }
    if (map.rowTicked(0x9)) done += "; работает профиль " + profileOfRow(0x9) + " (строка Reg09)";
    finish(outcome, done);
}

void PanelLogic::BtnRdProf_Click() {
    StateMap map(*this);
    const ops::Outcome outcome = regmap::ReadProfile(map, ops_);
    // Reading selects the profile for running too, so "Активный профиль" may no longer be what runs.
    const std::string profile =
        outcome.ok() ? ops::twoDigits(*regmap::profileNumber(map.profileListText())) : "";
    finish(outcome, "Считан профиль " + profile + "; теперь работает профиль " + profile);
}

}  // namespace panel
