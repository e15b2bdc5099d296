// The handlers that reach the board: "Записать данные", "Включить профиль", the chip's power,
// "Внеш.", the reference option, and the register map's two profile buttons over the window's state.
#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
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

void PanelLogic::BtnSave_Click() {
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
    const chip::WriteDataPlan plan = chip::PlanWriteData(in, currentMode(), decimalSeparator());
    for (const chip::TextWrite& w : plan.writes) setText(chip::boxControlName(w.box), w.text);
    ops_.writeData(plan);
}

void PanelLogic::BtnAct_Click() {
    const auto profile = chip::ParseProfileNumber(text("CBoxActP"));
    if (!profile) {
        ops_.refuse(chip::messages::badActProfile());
        return;
    }
    ops_.activateProfile(*profile);
}

void PanelLogic::BtnPWR_Click() {
    const bool switchOff = text("BtnPWR") == kPowerOffCaption;
    // The caption is the only record of the chip's power; it flips whether or not the board
    // gets the packet, as the board never reports the state back.
    ops_.power(!switchOff, [&] {
        setText("BtnPWR", switchOff ? kPowerOnCaption : kPowerOffCaption);
        setBackColor("BtnPWR", switchOff ? kPowerOffColor : kButtonFace);
    });
}

void PanelLogic::CBoxExtREF_Click() {
    // Without the external generator the board's own 50 MHz oscillator is the reference.
    if (!control("CBoxExtREF").checked) setText("TxtFref", entry("TxtFref").row->text);
    setEnabled({"TxtFref"}, true);
}

void PanelLogic::CBoxExtDIRECT_Click() {
    const bool ticked = control("CBoxExtDIRECT").checked;
    ops_.externalControl(ticked, [&] {
        if (ticked) {
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"}, false);
        } else {
            // BtnPWR stays locked until a mode button frees it.
            setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "TxtFpd"}, true);
        }
    });
}

void PanelLogic::BtnWrProf_Click() {
    StateMap map(*this);
    regmap::WriteProfile(map, ops_);
}

void PanelLogic::BtnRdProf_Click() {
    StateMap map(*this);
    regmap::ReadProfile(map, ops_);
}

}  // namespace panel
