#pragma once
// The Win32 face whole: the window's logic, and the native window that shows it. The window forwards
// what the user does to the logic; the logic tells the window, through PanelView, what to show.
#include <windows.h>

#include <memory>

#include "app/win32/win32_dialogs.h"
#include "app/win32/win32_menu.h"
#include "app/win32/win32_window.h"
#include "link/board_link.h"
#include "link/user_notice.h"
#include "panel/panel_logic.h"

namespace win32face {

class Win32Panel final : public panel::PanelView {
  public:
    Win32Panel(HINSTANCE instance, boardlink::BoardLink& board, boardlink::MessageSink& messages);
    ~Win32Panel() override;

    HWND handle() const { return window_.handle(); }
    Win32Window& window() { return window_; }
    panel::PanelLogic& logic() { return logic_; }
    /// Shows the window with the keyboard where the logic has it (the first mode button at start). A
    /// window shown without being activated (SW_SHOWNOACTIVATE, SW_SHOWNA, SW_SHOWMINNOACTIVE) stays
    /// inactive, and takes the keyboard there once it is activated.
    void show(int showCommand);
    /// The keyboard's part of the message loop: Tab and Shift+Tab move as the logic says, the other
    /// dialog keys (Enter, Space, Escape) go through IsDialogMessage. True when the message was used.
    bool translateKeyboard(MSG& message);
    /// Runs the window's messages until it is closed; the exit code of the program.
    int run();
    /// From now on a press's board requests run on a worker thread, and what they hand back reaches the
    /// logic through a message posted to the window: it repaints and takes clicks while the board is slow.
    void runRequestsOnWorker();

    // --- PanelView ---
    void setText(std::string_view name, const std::string& text) override;
    void setSelection(std::string_view name, int index) override;
    void setChecked(std::string_view name, bool checked) override;
    void setVisible(std::string_view name, bool visible) override;
    void setPosition(std::string_view name, const panel::TwipsRect& rect) override;
    void setEnabled(std::string_view name, bool enabled) override;
    void setBackColor(std::string_view name, panel::VbColor color) override;
    void setFocus(std::string_view name) override;
    void setLine(std::string_view name, const panel::LineState& line) override;
    void setStatus(const std::string& text) override;
    void setBusy(bool busy) override;
    void quit() override;
    char decimalSeparator() const override;
    void setTitle(const std::string& title) override;

  private:
    void onEvent(const UserEvent& event);
    /// Tells the window what screen readers should hear of a control, as the logic has it now.
    void describe(std::string_view name);

    panel::PanelLogic logic_;
    Win32Window window_;
    Win32FileDialogs dialogs_{window_.handle()};
    /// The menu's entries, their shortcuts and a dropped file.
    std::unique_ptr<WindowCommands> commands_;
};

}  // namespace win32face
