// The Win32 status line: the lines the window logic lays out in its strip, drawn over the window's
// background, and the whole report as its tooltip where those lines cut it.
#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include "app/win32/win32_library.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_window.h"

namespace win32face {
namespace {

// The tooltip's class is comctl32's. It is loaded when a report is first cut, not at start: most runs
// never need it. The program has it loaded already; a test or a benchmark may not.
bool tooltipClassReady() {
    static const bool ready = [] {
        HMODULE library = GetModuleHandleW(L"comctl32.dll");
        if (!library) library = systemLibrary(L"comctl32.dll");
        const auto init = libraryFunction<decltype(::InitCommonControlsEx)>(library, "InitCommonControlsEx");
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
        return init && init(&classes);
    }();
    return ready;
}

}  // namespace

void Win32Window::createStatusTooltip() {
    if (!tooltipClassReady()) return;  // the report is still whole for screen readers
    statusTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    if (!statusTip_) return;  // the report is still whole for screen readers
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Window::layOutStatus() {
    RECT strip{};
    GetClientRect(status_, &strip);
    HDC dc = GetDC(status_);
    HGDIOBJ oldFont = SelectObject(dc, fontFor(panel::Font::Default));
    const std::string report = windowText(status_);
    statusLayout_ = panel::layOutStatus(report, strip.right - strip.left, [dc](std::string_view piece) {
        const std::wstring text = wide(piece);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    });
    SelectObject(dc, oldFont);
    ReleaseDC(status_, dc);
    const std::wstring tip = wide(panel::statusTooltip(report, statusLayout_));
    if (!statusTip_ && !tip.empty()) createStatusTooltip();
    if (statusTip_) {
        // A long report's tooltip wraps at the strip's width rather than running across the screen.
        SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, strip.right - strip.left);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(status_);
        tool.lpszText = const_cast<wchar_t*>(tip.c_str());
        SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    InvalidateRect(status_, nullptr, TRUE);
}

std::string Win32Window::statusTooltip() const {
    if (!statusTip_) return {};
    wchar_t text[4096] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = text;
    SendMessageW(statusTip_, TTM_GETTEXTW, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(&tool));
    return utf8(text);
}

void Win32Window::drawStatus(const DRAWITEMSTRUCT& item) {
    // The background and the ink a label of the window gets, then the lines as laid out.
    const auto ground = reinterpret_cast<HBRUSH>(staticColours(item.hDC, status_));
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, ground);
    std::wstring lines;
    for (const std::string& line : statusLayout_.lines) {
        if (!lines.empty()) lines += L'\n';
        lines += wide(line);
    }
    HGDIOBJ oldFont = SelectObject(item.hDC, fontFor(panel::Font::Default));
    DrawTextW(item.hDC, lines.c_str(), static_cast<int>(lines.size()), &area, DT_LEFT | DT_TOP | DT_NOPREFIX);
    SelectObject(item.hDC, oldFont);
}

}  // namespace win32face
