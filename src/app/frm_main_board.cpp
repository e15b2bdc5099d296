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

std::string_view boxName(chip::Box box) {
    switch (box) {
        case chip::Box::Fref:
            return "TxtFref";
        case chip::Box::Fpd:
            return "TxtFpd";
        case chip::Box::Fout:
            return "TxtFout";
        case chip::Box::Dev:
            return "TxtDev";
        case chip::Box::Step:
            return "TxtStep";
        case chip::Box::Time:
            return "TxtTime";
    }
    return "TxtFout";
}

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
    for (const chip::TextWrite& w : plan.writes) textBox(boxName(w.box))->setText(qs(w.text));
    if (!plan.ok()) {
        messages_.showMessage(plan.error);
        return;
    }

    board_.OpenBoardConnection();
    for (const chip::PacketBytes& p : plan.packets) {
        if (board_.ended()) return;
        board_.sendPacket(std::span<const std::uint8_t>(p.bytes.data(), p.count));
    }
    if (board_.ended()) return;
    board_.CloseBoardConnection();
}

void FrmMain::BtnAct_Click() {
    // A number outside 0..31 would spill into the register address of the word, so such a
    // text is refused before the board is touched.
    const auto profile = chip::ParseProfileNumber(textOf("CBoxActP"));
    if (!profile) {
        messages_.showMessage(chip::messages::badActProfile());
        return;
    }
    board_.OpenBoardConnection();
    if (board_.ended()) return;
    board_.sendWord(chip::activeProfileWord(*profile));
    if (board_.ended()) return;
    board_.CloseBoardConnection();
}

void FrmMain::BtnPWR_Click() {
    board_.OpenBoardConnection();
    if (board_.ended()) return;
    // The caption is the only record of the chip's power; it flips whether or not the board
    // gets the packet, as the board never reports the state back.
    CaptionButton* pwr = button("BtnPWR");
    const bool switchOff = utf8(pwr->text()) == kPowerOffCaption;
    pwr->setText(qs(switchOff ? kPowerOnCaption : kPowerOffCaption));
    setBackColor("BtnPWR", switchOff ? kPowerOffColor : kButtonFace);
    const std::uint8_t packet[] = {boardlink::CmdWriteWord,
                                   static_cast<std::uint8_t>(switchOff ? 0x01 : 0x02)};
    board_.sendPacket(packet);
    if (board_.ended()) return;
    board_.CloseBoardConnection();
}

}  // namespace app
