#pragma once
// The Win32 window's commands beside its controls, as the window logic lists them: in the window's
// system menu (Alt+Space, the title bar's icon) after the system's own entries, as a context menu on the
// window's background (a right click, the menu key, Shift+F10), by their shortcuts (Ctrl+O, Ctrl+S), and
// a profile file dropped on the window. The face only translates: every entry, text, shortcut and
// check mark is the logic's, read again each time a menu opens.
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "panel/panel_logic.h"

namespace win32face {

/// A popup menu of `entries`: their texts ('&' doubled, the shortcut after a tab), grey where disabled or
/// without an id, checked where the logic checks them; a submenu for «Плата».
HMENU menuOf(const std::vector<panel::MenuEntry>& entries);
/// Appends `entries` to `menu`.
void appendEntries(HMENU menu, const std::vector<panel::MenuEntry>& entries);

class WindowCommands {
  public:
    /// `background` says whether a window is part of the window's background for a right click (the
    /// window itself and its labels), not a control with its own use of the click.
    WindowCommands(HWND window, panel::PanelLogic& logic, std::function<bool(HWND)> background);
    ~WindowCommands();
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    /// The window's messages that concern the commands (the system menu opening and chosen, the context
    /// menu, a drop); nullopt for every other message.
    std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam);
    /// A key before the message is dispatched: true where it was an entry's shortcut (Ctrl+O, Ctrl+S),
    /// which then ran.
    bool translate(MSG& message);

  private:
    /// The system menu as the system makes it, then a separator and the logic's entries as they read now.
    void refreshSystemMenu();
    void showContextMenu(POINT at, bool fromKeyboard);

    HWND window_;
    panel::PanelLogic& logic_;
    std::function<bool(HWND)> background_;
    /// The system's own entries of the system menu: the logic's come after them.
    int systemEntries_ = 0;
    /// The shortcuts of the logic's commands, made once with the window.
    HACCEL accelerators_ = nullptr;
};

}  // namespace win32face
