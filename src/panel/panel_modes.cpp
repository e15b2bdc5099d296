// The four layouts: fixed-frequency, LFM and DIRECT mode, and the register map view. The mode in
// force is recorded nowhere but in the back colours of the mode buttons.
#include "panel/panel_logic.h"
#include "regmap/register_map.h"

namespace panel {

chip::Mode PanelLogic::currentMode() const {
    if (control("BtnDIRECT").backColor == ActiveButtonColor) return chip::Mode::Direct;
    if (control("BtnLFM").backColor == ActiveButtonColor) return chip::Mode::Lfm;
    return chip::Mode::Fixed;
}

bool PanelLogic::leavingDirect() const {
    return control("BtnDIRECT").backColor == ActiveButtonColor;
}

void PanelLogic::colourModeButtons(std::string_view active) {
    for (std::string_view name : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "BtnExit"}) {
        setBackColor(name, name == active ? ActiveButtonColor : kButtonFace);
    }
}

void PanelLogic::BtnF1_Click() {
    const ControlRow& fout = *entry("LblFout").row;
    enterMainMode({"BtnF1", kFrameLeftPanel, false, fout.rect.top, fout.text, false});
}

void PanelLogic::BtnLFM_Click() {
    enterMainMode({"BtnLFM", kFrameLeftWide, true, kLfmFoutTop, kLfmFoutCaption, true});
}

void PanelLogic::enterMainMode(const MainMode& mode) {
    // The jumpers must go back before the chip runs from its registers again; the DIRECT layout
    // stays on screen while the user reads this.
    if (leavingDirect()) warn(kJumperWarning);
    setEnabled({"CBoxActP", "CBoxRecP", "BtnSave", "BtnAct", "BtnPWR", "TxtFpd"}, true);
    setFrameLeft(mode.frameLeft);
    // "Внеш." is only hidden: its mark survives until DIRECT mode is entered again.
    setVisible({"Label3", "Image1", "CBoxExtDIRECT"}, false);
    setLineVisible("Line5", mode.line5Visible);
    colourModeButtons(mode.activeButton);
    setTop("LblFout", mode.foutTop);
    setText("LblFout", mode.foutCaption);
    placePanel(Panel::Lfm, mode.lfmInView);
    setEnabled({"CBoxDSM"}, true);
    setListText("CBoxPDP", kNormalPdpText);
    setEnabled({"CBoxPDP", "CBoxIcp"}, true);
    setListText("CBoxOUT", kNormalOutText);
    setEnabled({"CBoxOUT"}, true);
    setVisible({"BtnWrProf", "BtnRdProf", "CBoxREG"}, false);
    ShowMainPanel();
}

void PanelLogic::BtnDIRECT_Click() {
    setEnabled({"CBoxActP", "CBoxRecP", "BtnAct"}, false);
    setEnabled({"BtnSave", "BtnPWR", "TxtFpd"}, true);
    // A ticked "Внеш." runs its cleared path first, which enables the two profile lists again; the
    // layout follows once that request is done, and leaves them so.
    if (control("CBoxExtDIRECT").checked) {
        entry("CBoxExtDIRECT").state.checked = false;
        if (view_) view_->setChecked("CBoxExtDIRECT", false);
        externalPress([this] { enterDirect(); });
        return;
    }
    enterDirect();
}

void PanelLogic::enterDirect() {
    setFrameLeft(kFrameLeftWide);
    setVisible({"Label3"}, false);
    setLineVisible("Line5", true);
    setVisible({"Image1", "CBoxExtDIRECT"}, true);
    const ControlRow& fout = *entry("LblFout").row;
    setTop("LblFout", fout.rect.top);
    setText("LblFout", fout.text);
    placePanel(Panel::Lfm, false);
    // The pins fix these options; the lists only show what the pins select.
    const std::pair<std::string_view, std::string_view> locked[] = {{"CBoxDSM", kDirectDsmText},
                                                                    {"CBoxPDP", kDirectPdpText},
                                                                    {"CBoxIcp", kDirectIcpText},
                                                                    {"CBoxOUT", kDirectOutText}};
    for (const auto& [name, text] : locked) {
        setListText(name, text);
        setEnabled({name}, false);
    }
    setVisible({"BtnWrProf", "BtnRdProf", "CBoxREG"}, false);
    ShowMainPanel();
    colourModeButtons("BtnDIRECT");
    // Last, so that the user reads the jumper instructions with the DIRECT layout already in view.
    warn(kDirectInstructions);
}

void PanelLogic::BtnREG_Click() {
    if (leavingDirect()) warn(kJumperWarning);
    setFrameLeft(kFrameLeftWide);
    setLineVisible("Line5", true);
    setVisible({"Label3"}, true);
    setVisible({"Image1", "CBoxExtDIRECT"}, false);
    setEnabled({"BtnPWR"}, false);
    colourModeButtons("BtnREG");
    placePanel(Panel::Lfm, false);
    setVisible({"BtnWrProf", "BtnRdProf", "CBoxREG"}, true);
    ShowRegisterMap();
}

void PanelLogic::ShowMainPanel() {
    placePanel(Panel::Map, false);
    placePanel(Panel::Main, false);
}

void PanelLogic::ShowRegisterMap() {
    // Only Left changes: the panel's texts and marks stay as they are, parked beyond the right edge.
    placePanel(Panel::Map, true);
    placePanel(Panel::Main, true);
}

void PanelLogic::ChkAll_Click() {
    const bool ticked = control("ChkAll").checked;
    for (std::uint8_t address : regmap::kRowOrder) {
        // The write-profile word decides where a profile write goes; only the user ticks its box.
        if (address == kWriteProfileAddress) continue;
        setChecked("CBoxReg" + regmap::addressText(address), ticked);
    }
}

}  // namespace panel
