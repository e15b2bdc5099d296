// The floor that startup_win32_bench compares the Win32 window's start with: a window of frmMain's
// client size holding one control of each kind the window uses (label, push button, edit box,
// editable drop-down list, check box) in Tahoma 8.25, shown and painted once; then exit. Whatever
// time or memory the program needs beyond this is the cost of its own window.
#include <windows.h>

#include "startup_win32.h"

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = instance;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = L"StartupFloor";
    RegisterClassExW(&c);
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT outer{0, 0, 433, 617};  // frmMain's client area, 6495 x 9255 twips
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    HWND window = CreateWindowExW(0, L"StartupFloor", L"startup floor", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  instance, nullptr);
    HFONT font =
        CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    // At the places of the main panel's own controls of each kind.
    struct Control {
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        DWORD exStyle;
        int x, y, width, height;
    };
    const Control controls[] = {
        {L"STATIC", L"Частота ОГ, МГц", SS_LEFTNOWORDWRAP, 0, 232, 226, 97, 17},
        {L"BUTTON", L"Записать данные", BS_PUSHBUTTON | WS_TABSTOP, 0, 232, 184, 145, 25},
        {L"EDIT", L"50", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 328, 224, 49, 19},
        {L"COMBOBOX", L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 0, 336, 496, 41, 21 * 13},
        {L"BUTTON", L"Внешний генератор Fоп", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 230, 256, 147, 17},
    };
    for (const Control& k : controls) {
        HWND child = CreateWindowExW(k.exStyle, k.className, k.text, WS_CHILD | WS_VISIBLE | k.style, k.x,
                                     k.y, k.width, k.height, window, nullptr, instance, nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (k.className[0] == L'C') {
            SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"+"));
            SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"-"));
            SendMessageW(child, CB_SETCURSEL, 1, 0);
        }
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    startupwin32::settleAndEnd();
}
