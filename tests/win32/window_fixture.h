#pragma once
// The real Win32 window in this process on a simulated board, driven with the window messages a user's
// typing and clicking produce; the messages it shows and the program ends it asks for are recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    static bool isLabel(std::string_view name) {
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.name == name) return row.kind == panel::Kind::Label;
        }
        return false;
    }
    /// The control has a window: every control but the labels, once it has been in view.
    bool made(std::string_view name) { return panel.window().made(name) != nullptr; }
    /// A control's rectangle in the window's client area, in pixels (a label's as the form paints it).
    RECT clientRect(std::string_view name) {
        if (isLabel(name)) return panel.window().labelArea(name);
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
    /// A mouse click with the left button on a button or check box, as the mouse sends it (the keyboard
    /// goes to the control, as it does on the screen); `twice` makes it a double-click.
    void mouseClick(std::string_view name, bool twice = false) {
        HWND target = control(name);
        const LPARAM at = MAKELPARAM(4, 4);
        SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(target, WM_LBUTTONUP, 0, at);
        if (twice) {
            SendMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            SendMessageW(target, WM_LBUTTONUP, 0, at);
        }
    }
    /// A key pressed and let go where the keyboard is, as the program's message loop hands it on.
    void key(WPARAM virtualKey) {
        for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
            MSG m{GetFocus(), message, virtualKey, message == WM_KEYUP ? LPARAM(0xC0000001) : LPARAM(1),
                  0,          {}};
            if (!panel.translateKeyboard(m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
    }
    /// The window's client area as the screen shows it, every control drawn: 0x00RRGGBB pixels, row by row.
    struct Screenshot {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(int x, int y) const {
            return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)] &
                   0xFFFFFFu;
        }
    };
    static Screenshot screenshot(HWND window, bool repaintAll = true) {
        if (repaintAll) {
            RedrawWindow(window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        } else {
            RedrawWindow(window, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
        RECT client{};
        GetClientRect(window, &client);
        Screenshot shot{client.right, client.bottom, {}};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = shot.width;
        info.bmiHeader.biHeight = -shot.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        shot.pixels.assign(
            first, first + static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);
        return shot;
    }
    /// Moves the window to a monitor of `dpi`, as Windows tells it.
    static void changeDpi(HWND window, int dpi) {
        RECT now{};
        GetWindowRect(window, &now);
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&now));
    }

    /// The name of the control that has the keyboard.
    std::string focused() { return panel.window().nameOf(GetFocus()); }

    /// A control's text; a label's as the form paints it.
    std::string text(std::string_view name) {
        return isLabel(name) ? panel.window().text(name) : win32face::windowText(control(name));
    }
    /// A control's window is shown; a label is shown when the form paints it wherever it is in sight.
    bool shown(std::string_view name) {
        return isLabel(name) ? panel.logic().control(name).visible : IsWindowVisible(control(name)) != FALSE;
    }
    /// The font a control is set in, a painted label's too.
    HFONT fontOf(std::string_view name) {
        return isLabel(name) ? panel.window().font(name)
                             : reinterpret_cast<HFONT>(SendMessageW(control(name), WM_GETFONT, 0, 0));
    }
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
