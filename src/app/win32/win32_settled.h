#pragma once
// The settled marker for scripts that drive the Win32 window from outside (panel/settled_marker.h).
#include <windows.h>

#include <optional>

#include "panel/panel_logic.h"
#include "panel/settled_marker.h"

namespace win32face {

/// With PLL_PANEL_SETTLED set: counts the mouse buttons and keys let go in this thread's windows (in a
/// message box's or a menu's own loop too) and writes the count when the window's message loop has
/// nothing waiting, drawing included, and no request is at the board. Without it, nothing.
class SettledWatch {
  public:
    explicit SettledWatch(const panel::PanelLogic& logic);
    ~SettledWatch();
    SettledWatch(const SettledWatch&) = delete;
    SettledWatch& operator=(const SettledWatch&) = delete;

    /// Before the message loop waits for its next message.
    void idle();

  private:
    static LRESULT CALLBACK taken(int code, WPARAM removed, LPARAM message);

    const panel::PanelLogic& logic_;
    std::optional<panel::SettledMarker> marker_;
    HHOOK hook_ = nullptr;
};

}  // namespace win32face
