// The handlers that reach the board: "Записать данные", "Включить профиль", the chip's power,
// "Внеш.", the reference option, and the register map's two profile buttons over the window's state.
#include <array>
#include <functional>
#include <memory>

#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
#include "ops/request.h"
#include "panel/panel_logic.h"
#include "panel/state_map.h"
#include "regmap/register_map.h"

namespace panel {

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

chip::WriteDataInputs PanelLogic::writeDataInputs() const {
    return {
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
}

void PanelLogic::BtnSave_Click() {
    const chip::Mode mode = currentMode();
    // A text that is no item would reach the chip as the field's code 0, another setting than the one the
    // list shows: the press stops before anything is computed or sent.
    if (const std::string refusal = listRefusal(mode); !refusal.empty()) {
        finish(ops_.refuse(refusal), {});
        return;
    }
    const chip::WriteDataInputs in = writeDataInputs();
    // Every word, the LFM ones included, is computed before the connection opens, so a press
    // sends either its whole sequence or, when an input has no defined word, nothing at all.
    const chip::WriteDataPlan plan = chip::PlanWriteData(in, mode, decimalSeparator());
    for (const chip::TextWrite& w : plan.writes) setText(chip::boxControlName(w.box), w.text);
    if (!plan.ok()) {
        finish(ops_.writeData(plan), {});
        return;
    }
    // What the chip really got, which the boxes (holding what was typed) do not say: the actual
    // frequency and sweep, from the same report pll-ctl prints.
    const ops::PlanReport report = ops::makePlanReport(plan, mode);
    const char separator = decimalSeparator();
    startPress(
        "BtnSave", false, [this, plan] { return ops_.writeData(plan); },
        [this, report, separator](const ops::Outcome& outcome) {
            finish(outcome,
                   outcome.ok() ? ops::writeSummary(report, outcome.sent, separator) : std::string());
        });
}

void PanelLogic::BtnAct_Click() {
    const auto profile = chip::ParseProfileNumber(text("CBoxActP"));
    if (!profile) {
        finish(ops_.refuse(chip::messages::badActProfile()), {});
        return;
    }
    const int p = *profile;
    startPress(
        "BtnAct", false, [this, p] { return ops_.activateProfile(p); },
        [this, p](const ops::Outcome& outcome) { finish(outcome, "Работает профиль " + ops::twoDigits(p)); });
}

void PanelLogic::BtnPWR_Click() {
    const bool switchOff = text("BtnPWR") == kPowerOffCaption;
    // The caption is the only record of the chip's power, as the board never reports it back: it
    // flips only once the packet has reached the board, so with no board it keeps telling the truth.
    startPress(
        "BtnPWR", false, [this, switchOff] { return ops_.power(!switchOff); },
        [this, switchOff](const ops::Outcome& outcome) {
            if (outcome.ok()) {
                setText("BtnPWR", switchOff ? kPowerOnCaption : kPowerOffCaption);
                setBackColor("BtnPWR", switchOff ? kPowerOffColor : kButtonFace);
            }
            finish(outcome, switchOff ? "Питание выключено" : "Питание включено");
        });
}

void PanelLogic::CBoxExtREF_Click() {
    // Without the external generator the board's own 50 MHz oscillator is the reference.
    if (!control("CBoxExtREF").checked) setText("TxtFref", entry("TxtFref").row->text);
    setEnabled({"TxtFref"}, true);
}

void PanelLogic::CBoxExtDIRECT_Click() {
    externalPress({});
}

void PanelLogic::externalPress(std::function<void()> after) {
    const bool ticked = control("CBoxExtDIRECT").checked;
    // The window's own changes come once the connection is open and before the packet, as the request
    // hands them over; the mode buttons wait for them.
    auto lockControls = [this, ticked] {
        if (ticked) {
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"}, false);
        } else {
            // BtnPWR stays locked until a mode button frees it.
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "TxtFpd"}, true);
        }
    };
    startPress(
        "CBoxExtDIRECT", true,
        [this, ticked, lockControls] { return ops_.externalControl(ticked, [&] { toUi(lockControls); }); },
        [this, ticked, after = std::move(after)](const ops::Outcome& outcome) {
            if (board_.ended()) return;
            finish(outcome, ticked ? "Плата передана внешнему управлению DIRECT"
                                   : "Флажок «Внеш.» снят: плате ничего не отправлено");
            // The window is closing: no layout, no box after this one.
            if (after && !stopping_) after();
        });
}

namespace {

/// The map as it stood at the press, for the request on the worker: the rows it reads, and the rows
/// read back handed to the window.
class PressedMap final : public regmap::MapView {
  public:
    PressedMap(const regmap::MapView& now,
               std::function<void(std::uint8_t, const regmap::RowTexts&)> readBack)
        : readBack_(std::move(readBack)), profileList_(now.profileListText()), trigger_(now.triggerText()) {
        for (std::uint8_t address : regmap::kReadOrder) {
            rows_[address] = now.rowTexts(address);
            ticked_[address] = now.rowTicked(address);
        }
    }
    regmap::RowTexts rowTexts(std::uint8_t address) const override { return rows_[address]; }
    bool rowTicked(std::uint8_t address) const override { return ticked_[address]; }
    void setRowTexts(std::uint8_t address, const regmap::RowTexts& texts) override {
        rows_[address] = texts;
        if (readBack_) readBack_(address, texts);
    }
    std::string profileListText() const override { return profileList_; }
    std::string triggerText() const override { return trigger_; }

  private:
    std::function<void(std::uint8_t, const regmap::RowTexts&)> readBack_;
    std::array<regmap::RowTexts, 16> rows_{};
    std::array<bool, 16> ticked_{};
    std::string profileList_;
    std::string trigger_;
};

}  // namespace

void PanelLogic::BtnWrProf_Click() {
    StateMap map(*this);
    // Where the words go and which profile runs afterwards, which the list alone does not say: a ticked
    // row 07 chooses the profile, a ticked row 09 makes one the running profile. Worded from the map as
    // it is pressed; the rows may change while the words go out.
    auto profileOfRow = [&](std::uint8_t address) {
        const regmap::RowTexts t = map.rowTexts(address);
        return ops::twoDigits(static_cast<int>(regmap::hexWord(t[0] + t[1] + t[2]) >> 14) & 0x1F);
    };
    std::string done;
    if (map.rowTicked(0x7)) {
        done = "Записано в профиль " + profileOfRow(0x7) + " (строка Reg07)";
    } else if (const auto listed = regmap::profileNumber(map.profileListText())) {
        done = "Записано в профиль " + ops::twoDigits(*listed) + " (из списка)";
    }
    if (map.rowTicked(0x0)) {
        const regmap::RowTexts t = map.rowTexts(0x0);
        if (std::string effect = ops::rawWordEffect(0x0, regmap::hexWord(t[0] + t[1] + t[2]));
            !effect.empty()) {
            done += "; строка Reg00: " + effect;
        }
    }
    if (map.rowTicked(0x9)) done += "; работает профиль " + profileOfRow(0x9) + " (строка Reg09)";
    auto pressed = std::make_shared<PressedMap>(map, nullptr);
    startPress(
        "BtnWrProf", false, [this, pressed] { return regmap::WriteProfile(*pressed, ops_); },
        [this, done](const ops::Outcome& outcome) { finish(outcome, done); });
}

void PanelLogic::BtnRdProf_Click() {
    StateMap map(*this);
    // Each row shows as soon as its reply is in.
    auto pressed = std::make_shared<PressedMap>(map, [this](std::uint8_t address, const regmap::RowTexts& t) {
        toUi([this, address, t] { StateMap(*this).setRowTexts(address, t); });
    });
    const auto listed = regmap::profileNumber(map.profileListText());
    // Reading selects the profile for running too, so "Активный профиль" may no longer be what runs.
    const std::string profile = listed ? ops::twoDigits(*listed) : "";
    startPress(
        "BtnRdProf", false, [this, pressed] { return regmap::ReadProfile(*pressed, ops_); },
        [this, profile](const ops::Outcome& outcome) {
            finish(outcome, "Считан профиль " + (outcome.ok() ? profile : std::string()) +
                                "; теперь работает профиль " + (outcome.ok() ? profile : std::string()));
        });
}

}  // namespace panel
