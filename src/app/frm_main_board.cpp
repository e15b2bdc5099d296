// The handlers that program the chip from the main panel: "Записать данные",
// "Включить профиль" and the chip power switch.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include "app/frm_main.h"
#include "app/qt_text.h"
#include "chip/numeric_text.h"
#include "chip/plan_messages.h"

namespace app {
namespace {

constexpr std::string_view kPowerOffCaption = "Отключить питание микросхемы ФАПЧ";
constexpr std::string_view kPowerOnCaption = "Включить питание микросхемы ФАПЧ";

/// The decimal separator of numbers written back: the user's locale decides; reading takes either.
char decimalSeparator() {
    return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

}  // namespace

std::string FrmMain::textOf(std::string_view name) const {
    if (auto* box = qobject_cast<QLineEdit*>(control(name))) return utf8(box->text());
    return utf8(list(name)->currentText());
}

void FrmMain::BtnSave_Click() {
    const chip::WriteDataInputs in{
        .fref = textOf("TxtFref"),
        .fpd = textOf("TxtFpd"),
        .fout = textOf("TxtFout"),
        .dsm = textOf("CBoxDSM"),
        .icp = textOf("CBoxIcp"),
        .pdp = textOf("CBoxPDP"),
        .trig = textOf("CBoxTrig"),
        .out = textOf("CBoxOUT"),
        .recProfile = textOf("CBoxRecP"),
        .dev = textOf("TxtDev"),
        .step = textOf("TxtStep"),
        .time = textOf("TxtTime"),
        .repeat = textOf("CBoxRepeat"),
        .dir = textOf("CBoxDir"),
    };
    // Every word, the LFM ones included, is computed before the connection opens, so a press
    // sends either its whole sequence or, when an input has no defined word, nothing at all.
    const chip::WriteDataPlan plan = chip::PlanWriteData(in, currentMode(), decimalSeparator());
    for (const chip::TextWrite& w : plan.writes) textBox(chip::boxControlName(w.box))->setText(qs(w.text));
    ops_.writeData(plan);
}

void FrmMain::BtnAct_Click() {
    const auto profile = chip::ParseProfileNumber(textOf("CBoxActP"));
    if (!profile) {
        ops_.refuse(chip::messages::badActProfile());
        return;
    }
    ops_.activateProfile(*profile);
}

void FrmMain::BtnPWR_Click() {
    CaptionButton* pwr = button("BtnPWR");
    const bool switchOff = utf8(pwr->text()) == kPowerOffCaption;
    // The caption is the only record of the chip's power; it flips whether or not the board
    // gets the packet, as the board never reports the state back.
    ops_.power(!switchOff, [&] {
        pwr->setText(qs(switchOff ? kPowerOnCaption : kPowerOffCaption));
        setBackColor("BtnPWR", switchOff ? kPowerOffColor : kButtonFace);
    });
}

}  // namespace app
