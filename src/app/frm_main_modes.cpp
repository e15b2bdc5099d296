// The four layouts: fixed-frequency, LFM and DIRECT mode, and the register map view. The mode in
// force is recorded nowhere but in the back colours of the mode buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "app/frm_main.h"
#include "app/qt_text.h"
#include "regmap/register_map.h"

namespace app {

namespace {
void warn(boardlink::MessageSink& messages, std::string_view text) {
    messages.showMessage(std::string(text), std::string(kWarningTitle));
}
}  // namespace

chip::Mode FrmMain::currentMode() const {
    if (backColor("BtnDIRECT") == ActiveButtonColor) return chip::Mode::Direct;
    if (backColor("BtnLFM") == ActiveButtonColor) return chip::Mode::Lfm;
    return chip::Mode::Fixed;
}

bool FrmMain::leavingDirect() const {
    return backColor("BtnDIRECT") == ActiveButtonColor;
}

void FrmMain::colourModeButtons(std::string_view active) {
    for (std::string_view name : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "BtnExit"}) {
        setBackColor(name, name == active ? ActiveButtonColor : kButtonFace);
    }
}

void FrmMain::BtnF1_Click() {
    const ControlRow& fout = *entry("LblFout").row;
    enterMainMode({"BtnF1", kFrameLeftPanel, false, fout.rect.top, fout.text, false});
}

void FrmMain::BtnLFM_Click() {
    enterMainMode({"BtnLFM", kFrameLeftWide, true, kLfmFoutTop, kLfmFoutCaption, true});
}

void FrmMain::enterMainMode(const MainMode& mode) {
    // The jumpers must go back before the chip runs from its registers again; the DIRECT layout
    // stays on screen while the user reads this.
    if (leavingDirect()) warn(messages_, kJumperWarning);
    enableControls({"CBoxActP", "CBoxRecP", "BtnSave", "BtnAct", "BtnPWR", "TxtFpd"}, true);
    setFrameLeft(mode.frameLeft);
    // "Внеш." is only hidden: its mark survives until DIRECT mode is entered again.
    showControls({"Label3", "Image1", "CBoxExtDIRECT"}, false);
    setLineVisible("Line5", mode.line5Visible);
    colourModeButtons(mode.activeButton);
    setTop("LblFout", mode.foutTop);
    label("LblFout")->setText(qs(mode.foutCaption));
    placePanel(Panel::Lfm, mode.lfmInView);
    list("CBoxDSM")->setEnabled(true);
    setListText("CBoxPDP", kNormalPdpText);
    list("CBoxPDP")->setEnabled(true);
    list("CBoxIcp")->setEnabled(true);
    setListText("CBoxOUT", kNormalOutText);
    list("CBoxOUT")->setEnabled(true);
    showControls({"BtnWrProf", "BtnRdProf", "CBoxREG"}, false);
    ShowMainPanel();
}

void FrmMain::BtnDIRECT_Click() {
    enableControls({"CBoxActP", "CBoxRecP", "BtnAct"}, false);
    enableControls({"BtnSave", "BtnPWR", "TxtFpd"}, true);
    // A ticked "Внеш." runs its cleared path right here, which enables the two profile lists again;
    // the steps below leave them so.
    checkBox("CBoxExtDIRECT")->setChecked(false);
    if (board_.ended()) return;
    setFrameLeft(kFrameLeftWide);
    showControls({"Label3"}, false);
    setLineVisible("Line5", true);
    showControls({"Image1", "CBoxExtDIRECT"}, true);
    const ControlRow& fout = *entry("LblFout").row;
    setTop("LblFout", fout.rect.top);
    label("LblFout")->setText(qs(fout.text));
    placePanel(Panel::Lfm, false);
    // The pins fix these options; the lists only show what the pins select.
    const std::pair<std::string_view, std::string_view> locked[] = {{"CBoxDSM", kDirectDsmText},
                                                                    {"CBoxPDP", kDirectPdpText},
                                                                    {"CBoxIcp", kDirectIcpText},
                                                                    {"CBoxOUT", kDirectOutText}};
    for (const auto& [name, text] : locked) {
        setListText(name, text);
        list(name)->setEnabled(false);
    }
    showControls({"BtnWrProf", "BtnRdProf", "CBoxREG"}, false);
    ShowMainPanel();
    colourModeButtons("BtnDIRECT");
    // Last, so that the user reads the jumper instructions with the DIRECT layout already in view.
    warn(messages_, kDirectInstructions);
}

void FrmMain::BtnREG_Click() {
    if (leavingDirect()) warn(messages_, kJumperWarning);
    setFrameLeft(kFrameLeftWide);
    setLineVisible("Line5", true);
    showControls({"Label3"}, true);
    showControls({"Image1", "CBoxExtDIRECT"}, false);
    enableControls({"BtnPWR"}, false);
    colourModeButtons("BtnREG");
    placePanel(Panel::Lfm, false);
    showControls({"BtnWrProf", "BtnRdProf", "CBoxREG"}, true);
    ShowRegisterMap();
}

void FrmMain::ShowMainPanel() {
    placePanel(Panel::Map, false);
    placePanel(Panel::Main, false);
}

void FrmMain::ShowRegisterMap() {
    // Only Left changes: the panel's texts and marks stay as they are, parked beyond the right edge.
    placePanel(Panel::Map, true);
    placePanel(Panel::Main, true);
}

void FrmMain::ChkAll_Click() {
    const bool ticked = checkBox("ChkAll")->isChecked();
    for (std::uint8_t address : regmap::kRowOrder) {
        // The write-profile word decides where a profile write goes; only the user ticks its box.
        if (address == kWriteProfileAddress) continue;
        checkBox("CBoxReg" + regmap::addressText(address))->setChecked(ticked);
    }
}

}  // namespace app
