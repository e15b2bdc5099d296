// "Записать профиль" and "Считать профиль": the register map's widgets seen as a MapView.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/frm_main.h"
#include "app/qt_text.h"
#include "regmap/register_map.h"

namespace app {
namespace {

std::string byteBoxName(std::uint8_t address, int byte) {
    return "TxtR" + regmap::addressText(address) + std::to_string(byte);
}

/// The map's rows as the window's widgets hold them.
class WidgetMap final : public regmap::MapView {
  public:
    explicit WidgetMap(FrmMain& window) : window_(window) {}

    regmap::RowTexts rowTexts(std::uint8_t address) const override {
        regmap::RowTexts t;
        for (int k = 0; k < 3; ++k) t[k] = utf8(window_.textBox(byteBoxName(address, k + 1))->text());
        return t;
    }
    bool rowTicked(std::uint8_t address) const override {
        return window_.checkBox("CBoxReg" + regmap::addressText(address))->isChecked();
    }
    void setRowTexts(std::uint8_t address, const regmap::RowTexts& texts) override {
        for (int k = 0; k < 3; ++k) {
            window_.textBox(byteBoxName(address, k + 1))->setText(qs(texts[k]));
        }
    }
    std::string profileListText() const override { return utf8(window_.list("CBoxREG")->currentText()); }
    std::string triggerText() const override { return utf8(window_.list("CBoxTrig")->currentText()); }

  private:
    FrmMain& window_;
};

}  // namespace

void FrmMain::BtnWrProf_Click() {
    WidgetMap map(*this);
    regmap::WriteProfile(map, ops_);
}

void FrmMain::BtnRdProf_Click() {
    WidgetMap map(*this);
    regmap::ReadProfile(map, ops_);
}

}  // namespace app
