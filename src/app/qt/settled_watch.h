#pragma once
// The settled marker for scripts that drive the Qt window from outside (panel/settled_marker.h).
#include <QApplication>

#include "panel/panel_logic.h"

namespace app {

/// With PLL_PANEL_SETTLED set: counts the mouse buttons and keys let go over the program's windows and
/// writes the count each time the event loop (a message box's too) is about to wait with no request at
/// the board. Without it, nothing.
void watchSettled(QApplication& application, const panel::PanelLogic& logic);

}  // namespace app
