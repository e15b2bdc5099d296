// The register map's rows as the window logic holds them, for the map's requests and the window's
// profile files alike.
#pragma once

#include <string>

#include "panel/panel_logic.h"
#include "regmap/register_map.h"

namespace panel {

inline std::string byteBoxName(std::uint8_t address, int byte) {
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

}  // namespace panel
