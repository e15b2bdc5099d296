// The two option boxes, the hidden self-test button, and the way out.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include "app/frm_main.h"
#include "app/qt_text.h"
#include "chip/numeric_text.h"

namespace app {

void FrmMain::CBoxExtREF_Click() {
    QLineEdit* fref = textBox("TxtFref");
    // Without the external generator the board's own 50 MHz oscillator is the reference.
    if (!checkBox("CBoxExtREF")->isChecked()) fref->setText(qs(entry("TxtFref").row->text));
    fref->setEnabled(true);
}

void FrmMain::CBoxExtDIRECT_Click() {
    const bool ticked = checkBox("CBoxExtDIRECT")->isChecked();
    ops_.externalControl(ticked, [&] {
        if (ticked) {
            enableControls({"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"}, false);
        } else {
            // BtnPWR stays locked until a mode button frees it.
            enableControls({"CBoxActP", "CBoxRecP", "BtnSave", "TxtFpd"}, true);
        }
    });
}

void FrmMain::BtnC1_Click() {
    QLineEdit* box = textBox("Text1");
    // Two passes, because one can leave a separator in front ("x.5" -> ".5" -> "0.5").
    for (int pass = 0; pass < 2; ++pass) box->setText(qs(chip::CleanNumberText(utf8(box->text()))));
}

void FrmMain::BtnExit_Click() {
    // Closing the window runs its unload step, which ends the program.
    close();
}

void FrmMain::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    board_.Unload();
    // exit(0) of the running event loop; main() returns what exec() returns.
    QCoreApplication::quit();
}

}  // namespace app
