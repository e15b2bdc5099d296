#pragma once
// The real Win32 window in this process on a simulated board, driven with the window messages a user's
// typing and clicking produce; the messages it shows and the program ends it asks for are recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "app/win32/win32_panel.h"
#include "app/win32/win32_text.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "panel/control_table.h"

namespace win32test {

using boardlink::RecordedMessage;
using boardlink::UsbOp;
using win32face::Win32Panel;

class Win32WindowTest : public ::testing::Test {
  protected:
    Win32WindowTest() { panel.show(SW_SHOWNORMAL); }

    HWND control(std::string_view name) { return panel.window().control(name); }
    /// A control's rectangle in the window's client area, in pixels.
    RECT clientRect(std::string_view name) {
        RECT r{};
        GetWindowRect(control(name), &r);
        MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    /// The user types `text` over a box's (or a list's field's) whole text, character by character.
    void type(std::string_view name, std::string_view text) {
        HWND target = editOf(control(name));
        SetFocus(target);
        SendMessageW(target, EM_SETSEL, 0, -1);
        SendMessageW(target, WM_CLEAR, 0, 0);
        for (wchar_t c : win32face::wide(text)) SendMessageW(target, WM_CHAR, c, 1);
    }
    /// The user picks item `index` from a list's drop-down.
    void pick(std::string_view name, int index) {
        HWND list = control(name);
        ASSERT_NE(SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0), CB_ERR)
            << name << " " << index;
        // CB_SETCURSEL itself says nothing; a choice from the drop-down tells the window so.
        SendMessageW(panel.handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    /// The keyboard put in a control, as a click into it does.
    void focus(std::string_view name) { SetFocus(control(name)); }
    /// The wheel turned with the mouse over a list: Windows 10 sends it to the window under the mouse,
    /// whether or not that has the keyboard.
    void wheel(std::string_view name, int notches) {
        HWND list = control(name);
        RECT r{};
        GetWindowRect(list, &r);
        SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA),
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    /// A mouse click on a button or check box.
    void click(std::string_view name) { SendMessageW(control(name), BM_CLICK, 0, 0); }
    /// Tab (or Shift+Tab) pressed where the keyboard is, as the program's message loop hands it on.
    void tab(bool backwards = false) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = backwards ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG message{GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {}};
        panel.translateKeyboard(message);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }
    /// The name of the control that has the keyboard.
    std::string focused() { return panel.window().nameOf(GetFocus()); }

    std::string text(std::string_view name) { return win32face::windowText(control(name)); }
    bool shown(std::string_view name) { return IsWindowVisible(control(name)) != FALSE; }
    bool enabled(std::string_view name) { return IsWindowEnabled(control(name)) != FALSE; }

    static HWND editOf(HWND control) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(control, &info) && info.hwndItem) return info.hwndItem;
        return control;
    }

    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};
    Win32Panel panel{GetModuleHandleW(nullptr), link, messages};
};

}  // namespace win32test
