// The Win32 frmMain: construction from the control table (each control when it first comes into view),
// placement at the window's DPI, the events it forwards and the changes it applies. Drawing lives in
// win32_paint.cpp.
#include "app/win32/win32_window.h"

// For CB_SETMINVISIBLE alone: the window links no common controls of its own.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "app/win32/app_icon.h"
#include "app/win32/win32_library.h"
#include "app/win32/win32_text.h"
#include "link/user_notice.h"

namespace win32face {

namespace {

constexpr wchar_t kClassName[] = L"PllPanelFrmMain";
/// Posted by wake(): the window's logic has something handed over from the board's worker.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr int kFirstId = 100;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
/// A list's window: the form it belongs to, and its own window procedure, which listProc passes every
/// message on to. Kept in the process by handle, for the thread whose windows they are: a window
/// property would cost Wine a request to its server at every message the list gets.
struct ListSubclass {
    Win32Window* window = nullptr;
    WNDPROC next = nullptr;
};

std::unordered_map<HWND, ListSubclass>& listSubclasses() {
    thread_local std::unordered_map<HWND, ListSubclass> lists;
    return lists;
}

/// Rows a list shows when dropped down, before it scrolls.
constexpr int kDroppedRows = 12;

// Windows 10's per-monitor DPI calls, looked up at run time: the program also starts on a Windows
// without them, laid out at the system DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);

template <class Fn>
Fn user32(const char* name) {
    return libraryFunction<std::remove_pointer_t<Fn>>(GetModuleHandleW(L"user32.dll"), name);
}

int windowDpi(HWND window) {
    static const auto getDpiForWindow = user32<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void adjustWindowRect(RECT& rect, int dpi) {
    static const auto adjustForDpi = user32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (adjustForDpi) {
        adjustForDpi(&rect, kStyle, FALSE, 0, static_cast<UINT>(dpi));
    } else {
        AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    }
}

int metricForDpi(int metric, int dpi) {
    static const auto forDpi = user32<MetricsForDpiFn>("GetSystemMetricsForDpi");
    return forDpi ? forDpi(metric, static_cast<UINT>(dpi)) : GetSystemMetrics(metric);
}

/// The monitor's work area: the screen without the taskbar.
RECT workArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

/// The outer size of the window whose client area is the layout's at `dpi`.
SIZE outerSize(int dpi) {
    RECT outer{0, 0, MulDiv(panel::kClientWidth, dpi, 1440), MulDiv(panel::kClientHeight, dpi, 1440)};
    adjustWindowRect(outer, dpi);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

/// The scale the window is laid out at on a monitor of `dpi`: that scale where the whole window fits the
/// work area, else the largest that fits (never below 96 dpi), so that no part of a fixed-size window lies
/// beyond the screen's edge.
int fittingDpi(int dpi, const RECT& area) {
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    int fitted = dpi;
    while (fitted > 96) {
        const SIZE size = outerSize(fitted);
        if (size.cx <= areaWidth && size.cy <= areaHeight) break;
        --fitted;
    }
    return fitted;
}

/// Every control that takes the keyboard is a tab stop and a group of its own: the window's logic
/// moves the keyboard on Tab, and the arrow keys never walk it into a control out of sight.
constexpr DWORD kKeyboard = WS_TABSTOP | WS_GROUP;

/// The window class and the control style of each kind of control.
struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

ControlClass classFor(const panel::ControlRow& row) {
    using panel::Kind;
    switch (row.kind) {
        case Kind::Label: {
            // A one-line caption is cut at its box's end rather than wrapped onto a line that the box
            // has no room for; the long captions wrap.
            DWORD align = (row.flags & panel::kCentred) ? SS_CENTER
                          : (row.flags & panel::kWrap)  ? SS_LEFT
                                                        : SS_LEFTNOWORDWRAP;
            return {L"STATIC", align | SS_NOPREFIX, 0};
        }
        case Kind::Button:
            // Only the buttons that show a back colour are drawn by the window; the others are the
            // system's own. Every button tells of the keyboard's arrival (BS_NOTIFY), so that the
            // logic knows where a click has put it.
            return {L"BUTTON",
                    static_cast<DWORD>((row.flags & panel::kColoured) ? BS_OWNERDRAW
                                                                      : BS_PUSHBUTTON | BS_MULTILINE) |
                        BS_NOTIFY | WS_TABSTOP,
                    0};
        case Kind::TextBox:
            return {L"EDIT", ES_AUTOHSCROLL | kKeyboard, WS_EX_CLIENTEDGE};
        case Kind::List:
            return {L"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | kKeyboard, 0};
        case Kind::CheckBox:
            return {L"BUTTON", BS_AUTOCHECKBOX | BS_NOTIFY | kKeyboard, 0};
        case Kind::Picture:
            return {L"STATIC", SS_OWNERDRAW, 0};
    }
    std::abort();
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance, const panel::PanelLogic& logic,
                         std::function<void(const UserEvent&)> onEvent, std::function<bool()> onClose)
    : instance_(instance), logic_(logic), onEvent_(std::move(onEvent)), onClose_(std::move(onClose)) {
    static const bool registered = [instance] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = &Win32Window::windowProc;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.lpszClassName = kClassName;
        return RegisterClassExW(&c) != 0;
    }();
    if (!registered) std::abort();

    window_ = CreateWindowExW(0, kClassName, wide(boardlink::kAppTitle).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance_, this);
    if (!window_) std::abort();
    highContrast_ = systemHighContrast();
    for (const panel::LineRow& l : panel::lineTable()) drawnLines_.emplace_back(l.name, logic_.line(l.name));
    // Fonts, texture and sizes first: each control is made at the window's scale, and one made later
    // (a layout's first showing) needs nothing made again.
    dpi_ = fittingDpi(windowDpi(window_), workArea(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)));
    layOut(dpi_);
    createControls();
    fitToWorkArea();
}

Win32Window::~Win32Window() {
    if (window_ && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    for (HFONT& font : fonts_) DeleteObject(font);
    for (auto& [control, ground] : grounds_) DeleteObject(ground.brush);
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon) DestroyIcon(icon);
    }
}

void Win32Window::createControls() {
    const auto& table = panel::controlTable();
    entries_.reserve(table.size());
    labelFacts_ = std::make_shared<PaintedElements>();
    formFacts_ = std::make_shared<AccessibleFacts>();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const panel::ControlRow& row = table[i];
        entries_.push_back(
            {nullptr, &row, std::make_shared<AccessibleFacts>(), {}, logic_.control(row.name).backColor});
        byName_.emplace(row.name, i);
        if (row.kind == panel::Kind::Label) labelFacts_->push_back(entries_.back().facts);
    }
    // The controls in view in the keyboard's order, each made below the one before: the Z order that Tab
    // follows comes out as they are made, with no window moved in it.
    for (const std::string& name : panel::focusOrder()) makeIfInView(entry(name));
    // Drawn by the window, in the lines the logic lays out; SS_NOTIFY lets its tooltip see the mouse.
    // Made after those controls: it stays under them.
    status_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW | SS_NOTIFY,
                        0, 0, 0, 0, window_, nullptr, instance_, nullptr);
    if (!status_) std::abort();
    placeStatusLine();
    // The rest in view, which the keyboard does not reach (a picture goes under everything).
    for (Entry& e : entries_) makeIfInView(e);
}

const panel::ControlState& Win32Window::state(const Entry& e) const {
    return logic_.control(e.row->name);
}

void Win32Window::makeIfInView(Entry& e) {
    if (!e.hwnd && e.row->kind != panel::Kind::Label && logic_.exposed(e.row->name)) make(e);
}

void Win32Window::make(Entry& e) {
    if (e.hwnd || e.row->kind == panel::Kind::Label) return;
    const panel::ControlRow& row = *e.row;
    const panel::ControlState& now = state(e);
    const ControlClass c = classFor(row);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | c.style;
    if (now.visible) style |= WS_VISIBLE;
    if (!now.enabled) style |= WS_DISABLED;
    const auto index = static_cast<std::size_t>(&e - entries_.data());
    ++applying_;
    // Made where it stands, so that it never shows at the client area's corner for a moment, and at its
    // size: a list's is its dropped-down height, its field's comes from the font.
    const RECT at = pixels(now.rect);
    const int height = at.bottom - at.top;
    e.hwnd = CreateWindowExW(
        c.exStyle, c.name, wide(row.kind == panel::Kind::List ? "" : now.text).c_str(), style, at.left,
        at.top, at.right - at.left, row.kind == panel::Kind::List ? droppedHeight(height) : height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + index)), instance_, nullptr);
    if (!e.hwnd) std::abort();
    answerScreenReaders(e.hwnd, e.facts);
    SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(row.font)), FALSE);
    if (row.kind == panel::Kind::TextBox && panel::acceptedLength(row) > 0) {
        SendMessageW(e.hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(panel::acceptedLength(row)), 0);
    }
    if (row.kind == panel::Kind::CheckBox) {
        SendMessageW(e.hwnd, BM_SETCHECK, now.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (row.kind == panel::Kind::List) {
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        if (!GetComboBoxInfo(e.hwnd, &parts)) parts = {};
        // The drop-down not drawn or its scroll bar set again item by item, but once with them all.
        if (parts.hwndList) SendMessageW(parts.hwndList, WM_SETREDRAW, FALSE, 0);
        for (const std::string& item : row.items) {
            SendMessageW(e.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
        }
        if (parts.hwndList) SendMessageW(parts.hwndList, WM_SETREDRAW, TRUE, 0);
        // The combo box would change its item under the wheel whether or not it has the keyboard.
        ListSubclass& subclass = listSubclasses()[e.hwnd];
        subclass.window = this;
        subclass.next = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(e.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::listProc)));
        if (now.selection >= 0) SendMessageW(e.hwnd, CB_SETCURSEL, static_cast<WPARAM>(now.selection), 0);
        if (windowText(e.hwnd) != now.text) SetWindowTextW(e.hwnd, wide(now.text).c_str());
        SendMessageW(e.hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
        if (parts.hwndItem) {
            // The field's text from its very edge (a font resets the margins): the narrow lists hold
            // "PDP" and their longer items only without the edit's own margins.
            SendMessageW(parts.hwndItem, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
        }
    }
    --applying_;
    // Tab and Shift+Tab follow the windows' Z order: a control that takes the keyboard goes right after
    // the last one made before it in the designed order; the picture goes under everything that
    // overlaps it ("Внеш." lies on the pin-out).
    // A window already where it belongs is left there (a move in the Z order is a dozen requests to
    // Wine's server).
    const std::vector<std::string>& order = panel::focusOrder();
    const auto place_ = std::find(order.begin(), order.end(), row.name);
    if (place_ == order.end()) {
        if (GetWindow(e.hwnd, GW_HWNDNEXT)) {
            SetWindowPos(e.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    } else {
        HWND previous = HWND_TOP;
        for (auto before = order.begin(); before != place_; ++before) {
            if (HWND made = entry(*before).hwnd) previous = made;
        }
        const HWND above = GetWindow(e.hwnd, GW_HWNDPREV);
        if (previous == HWND_TOP ? above != nullptr : above != previous) {
            SetWindowPos(e.hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    if (row.kind == panel::Kind::List) fitField(e, height);
}

int Win32Window::toPixels(int twips) const {
    return MulDiv(twips, dpi_, 1440);
}

HFONT Win32Window::fontFor(panel::Font font) const {
    return fonts_[static_cast<int>(font)];
}

void Win32Window::layOut(int dpi) {
    dpi_ = dpi;
    // The control table's fonts in points at this DPI.
    for (int i = 0; i < 4; ++i) {
        const panel::FontSpec wanted = panel::fontSpec(static_cast<panel::Font>(i));
        if (fonts_[i]) DeleteObject(fonts_[i]);
        fonts_[i] = CreateFontW(-static_cast<int>(wanted.points * dpi / 72 + 0.5), 0, 0, 0,
                                wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, wide(wanted.face).c_str());
    }
    // The program's icon at the sizes this DPI asks for: the large one for Alt+Tab, the small one for
    // the title bar, each drawn at its own size rather than one stretched to the other.
    for (auto [which, size, icon] :
         {std::tuple{ICON_BIG, SM_CXICON, &bigIcon_}, std::tuple{ICON_SMALL, SM_CXSMICON, &smallIcon_}}) {
        const int side = metricForDpi(size, dpi);
        HICON loaded = static_cast<HICON>(
            LoadImageW(instance_, MAKEINTRESOURCEW(PLL_APP_ICON), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        if (!loaded) continue;
        SendMessageW(window_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(loaded));
        if (*icon) DestroyIcon(*icon);
        *icon = loaded;
    }

    // The client area: the layout's size at this DPI.
    const int width = toPixels(panel::kClientWidth), height = toPixels(panel::kClientHeight);
    RECT outer{0, 0, width, height};
    adjustWindowRect(outer, dpi);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame may not be what the DPI's metrics say (a system that has not switched the window's own
    // scale yet): the client area is what must come out exact.
    RECT client{};
    GetClientRect(window_, &client);
    if (client.right != width || client.bottom != height) {
        RECT now{};
        GetWindowRect(window_, &now);
        SetWindowPos(window_, nullptr, 0, 0, now.right - now.left + width - client.right,
                     now.bottom - now.top + height - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (Entry& e : entries_) {
        if (!e.hwnd) continue;
        SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(e.row->font)), FALSE);
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        if (e.row->kind == panel::Kind::List && GetComboBoxInfo(e.hwnd, &parts) && parts.hwndItem) {
            SendMessageW(parts.hwndItem, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
        }
        place(e);
    }
    if (status_) placeStatusLine();
    // Everything again, the controls too: a control moved or restyled leaves nothing of its old self.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void Win32Window::placeStatusLine() {
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(panel::Font::Default)), FALSE);
    // Two lines of the status font, wholly inside the client area with a margin below, and below the
    // frame: the strip's second line must not touch the window's edge, whatever the font's height.
    HDC dc = GetDC(status_);
    HGDIOBJ oldFont = SelectObject(dc, fontFor(panel::Font::Default));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, oldFont);
    ReleaseDC(status_, dc);
    const int height = toPixels(panel::kClientHeight);
    const int lines = std::max(2 * static_cast<int>(metrics.tmHeight), toPixels(panel::kStatusRect.height));
    const int margin = std::max(2, MulDiv(2, dpi_, 96));
    const int statusTop = std::min(toPixels(panel::kStatusRect.top), height - margin - lines);
    SetWindowPos(status_, nullptr, toPixels(panel::kStatusRect.left), statusTop,
                 toPixels(panel::kStatusRect.width), lines, SWP_NOZORDER | SWP_NOACTIVATE);
    layOutStatus();
}

void Win32Window::fitToWorkArea() {
    RECT now{};
    GetWindowRect(window_, &now);
    const RECT area = workArea(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
    const LONG width = now.right - now.left, height = now.bottom - now.top;
    // The title bar first: a window too large for the area keeps its top-left corner in it.
    const LONG left = std::max(area.left, std::min(now.left, area.right - width));
    const LONG top = std::max(area.top, std::min(now.top, area.bottom - height));
    if (left != now.left || top != now.top) {
        SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

RECT Win32Window::pixels(const panel::TwipsRect& r) const {
    // Edges rounded, not widths: two controls that meet in twips meet in pixels at every scale.
    return {toPixels(r.left), toPixels(r.top), toPixels(r.left + r.width), toPixels(r.top + r.height)};
}

RECT Win32Window::labelArea(std::string_view name) const {
    return pixels(state(entry(name)).rect);
}

void Win32Window::place(Entry& e) {
    if (!e.hwnd) return;
    const RECT at = pixels(state(e).rect);
    const int left = at.left, top = at.top, width = at.right - at.left, height = at.bottom - at.top;
    if (e.row->kind != panel::Kind::List) {
        SetWindowPos(e.hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A list's own height is that of its closed field, set through the field's item height; the height
    // it is given is the dropped-down list's.
    SetWindowPos(e.hwnd, nullptr, left, top, width, droppedHeight(height), SWP_NOZORDER | SWP_NOACTIVATE);
    fitField(e, height);
}

int Win32Window::droppedHeight(int fieldHeight) {
    return fieldHeight * (kDroppedRows + 1);
}

void Win32Window::fitField(Entry& e, int height) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT now{};
        GetWindowRect(e.hwnd, &now);
        const int difference = height - (now.bottom - now.top);
        if (difference == 0) break;
        const LRESULT field = SendMessageW(e.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        SendMessageW(e.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + difference);
    }
    SendMessageW(e.hwnd, CB_SETMINVISIBLE, kDroppedRows, 0);
}

Win32Window::Entry& Win32Window::entry(std::string_view name) {
    const auto it = byName_.find(name);
    if (it == byName_.end()) {
        std::fprintf(stderr, "frmMain has no control named %.*s\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    return entries_[it->second];
}

const Win32Window::Entry& Win32Window::entry(std::string_view name) const {
    return const_cast<Win32Window*>(this)->entry(name);
}

HWND Win32Window::control(std::string_view name) {
    Entry& e = entry(name);
    make(e);
    return e.hwnd;
}

IAccessible* Win32Window::accessibleObject() const {
    return accessibleObjectOf(window_, formFacts_,
                              std::static_pointer_cast<const PaintedElements>(labelFacts_));
}

std::string Win32Window::nameOf(HWND control) const {
    if (!control) return {};
    for (const Entry& e : entries_) {
        if (e.hwnd && (e.hwnd == control || IsChild(e.hwnd, control))) return e.row->name;
    }
    return {};
}

void Win32Window::setText(std::string_view name, std::string_view text) {
    Entry& e = entry(name);
    if (e.row->kind == panel::Kind::Label) {
        invalidateLabel(e);
        return;
    }
    // A control not yet made takes the logic's text when it is.
    if (!e.hwnd || windowText(e.hwnd) == text) return;
    ++applying_;
    SetWindowTextW(e.hwnd, wide(text).c_str());
    if (panel::caretStaysAtEnd(*e.row)) {
        const int end = GetWindowTextLengthW(e.hwnd);
        SendMessageW(e.hwnd, EM_SETSEL, static_cast<WPARAM>(end), end);
    }
    if (e.row->kind == panel::Kind::List) {
        // Show a text too long for the field from its start.
        SendMessageW(e.hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
    }
    --applying_;
}

void Win32Window::setSelection(std::string_view name, int index) {
    HWND list = entry(name).hwnd;
    if (!list) return;
    ++applying_;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    --applying_;
}

void Win32Window::setChecked(std::string_view name, bool checked) {
    HWND box = entry(name).hwnd;
    if (!box) return;
    ++applying_;
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    --applying_;
}

void Win32Window::setVisible(std::string_view name) {
    Entry& e = entry(name);
    if (e.row->kind == panel::Kind::Label) {
        invalidateLabel(e);
        return;
    }
    if (!e.hwnd) {
        makeIfInView(e);
        return;
    }
    ShowWindow(e.hwnd, state(e).visible ? SW_SHOWNA : SW_HIDE);
    place(e);
}

void Win32Window::setEnabled(std::string_view name, bool enabled) {
    Entry& e = entry(name);
    if (e.row->kind == panel::Kind::Label) {
        invalidateLabel(e);
        return;
    }
    if (e.hwnd) EnableWindow(e.hwnd, enabled ? TRUE : FALSE);
}

void Win32Window::setPosition(std::string_view name) {
    Entry& e = entry(name);
    if (e.row->kind == panel::Kind::Label) {
        invalidateLabel(e);
        return;
    }
    if (!e.hwnd) {
        makeIfInView(e);
        return;
    }
    place(e);
}

void Win32Window::describe(std::string_view name, std::string_view spoken, std::string_view description,
                           bool stateOn, bool exposed) {
    Entry& e = entry(name);
    e.facts->name = wide(spoken);
    e.facts->description = wide(description);
    e.facts->exposed = exposed;
    if (e.facts->stateOn != stateOn) {
        e.facts->stateOn = stateOn;
        if (e.hwnd) InvalidateRect(e.hwnd, nullptr, FALSE);
    }
}

void Win32Window::showFocusCues() {
    // Windows hides the focus rectangle until the first key press; this window shows it at once.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Win32Window::setBackColor(std::string_view name) {
    Entry& e = entry(name);
    if (e.hwnd && e.drawnBack != state(e).backColor) InvalidateRect(e.hwnd, nullptr, FALSE);
}

void Win32Window::setFocus(std::string_view name) {
    Entry& e = entry(name);
    // The logic gives the keyboard only to a control in sight, which has its window by now.
    makeIfInView(e);
    if (!e.hwnd) return;
    ++applying_;
    SetFocus(e.hwnd);
    --applying_;
}

void Win32Window::focusOnActivation(std::string_view name) {
    Entry& e = entry(name);
    makeIfInView(e);
    if (e.hwnd) lastFocus_ = e.hwnd;
}

void Win32Window::setLine(std::string_view name) {
    // Every line is drawn again, from the logic's record; the one named must be one of the window's.
    static_cast<void>(logic_.line(name));
    InvalidateRect(window_, nullptr, FALSE);
}

void Win32Window::setStatus(std::string_view text) {
    SetWindowTextW(status_, wide(text).c_str());
    layOutStatus();
}

void Win32Window::setBusy(bool busy) {
    busy_ = busy;
    // The cursor changes at once where the mouse stands, not at its next move.
    POINT at{};
    HWND under = GetCursorPos(&at) ? WindowFromPoint(at) : nullptr;
    if (under && (under == window_ || IsChild(window_, under))) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(busy ? IDC_APPSTARTING : IDC_ARROW)));
    }
}

std::function<void()> Win32Window::waker() const {
    return [window = window_] { PostMessageW(window, kWakeMessage, 0, 0); };
}

std::string Win32Window::status() const {
    return windowText(status_);
}

std::string Win32Window::text(std::string_view name) const {
    const Entry& e = entry(name);
    return e.hwnd ? windowText(e.hwnd) : state(e).text;
}

panel::VbColor Win32Window::backColor(std::string_view name) const {
    return entry(name).drawnBack;
}

bool Win32Window::checked(std::string_view name) const {
    const Entry& e = entry(name);
    return e.hwnd ? SendMessageW(e.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED : state(e).checked;
}

panel::LineState Win32Window::line(std::string_view name) const {
    for (const auto& [lineName, drawn] : drawnLines_) {
        if (lineName == name) return drawn;
    }
    std::fprintf(stderr, "frmMain has no line named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

void Win32Window::onCommand(HWND from, int code) {
    const std::string name = nameOf(from);
    if (name.empty() || applying_ > 0 || !onEvent_) return;
    const Entry& e = entry(name);
    // The notices' codes overlap between the kinds of control (CBN_SETFOCUS is BN_DISABLE's number).
    const int focusCode = e.row->kind == panel::Kind::TextBox ? EN_SETFOCUS
                          : e.row->kind == panel::Kind::List  ? CBN_SETFOCUS
                                                              : BN_SETFOCUS;
    if (code == focusCode) {
        onEvent_({UserEvent::Type::Focus, name, {}, -1, false});
        return;
    }
    switch (e.row->kind) {
        case panel::Kind::Button:
            // A button that tells of the keyboard (BS_NOTIFY, and every owner-drawn one) reports a
            // double-click's second click as BN_DOUBLECLICKED: it is a click all the same.
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
                onEvent_({UserEvent::Type::Click, name, {}, -1, false});
            break;
        case panel::Kind::CheckBox:
            if (code == BN_DOUBLECLICKED) {
                // The system leaves the mark as it was on the second click: it turns, as the first did.
                ++applying_;
                SendMessageW(e.hwnd, BM_SETCHECK, checked(name) ? BST_UNCHECKED : BST_CHECKED, 0);
                --applying_;
            }
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
                onEvent_({UserEvent::Type::Check, name, {}, -1, checked(name)});
            }
            break;
        case panel::Kind::TextBox:
            if (code == EN_CHANGE) onEvent_({UserEvent::Type::Text, name, windowText(e.hwnd)});
            break;
        case panel::Kind::List:
            if (code == CBN_EDITCHANGE) {
                onEvent_({UserEvent::Type::Text, name, windowText(e.hwnd)});
            } else if (code == CBN_SELCHANGE) {
                // The field still shows the old text while the notice is sent; the item is the new one.
                const LRESULT index = SendMessageW(e.hwnd, CB_GETCURSEL, 0, 0);
                if (index == CB_ERR) break;
                const LRESULT length = SendMessageW(e.hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
                std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
                SendMessageW(e.hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(item.data()));
                item.resize(static_cast<std::size_t>(length));
                onEvent_({UserEvent::Type::Pick, name, utf8(item), static_cast<int>(index)});
            }
            break;
        default:
            break;
    }
}

LRESULT CALLBACK Win32Window::listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto found = listSubclasses().find(list);
    if (found == listSubclasses().end()) return DefWindowProcW(list, message, wParam, lParam);
    const ListSubclass subclass = found->second;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass.next));
        listSubclasses().erase(list);
    }
    if (message != WM_MOUSEWHEEL) return CallWindowProcW(subclass.next, list, message, wParam, lParam);
    Win32Window* window = subclass.window;
    const std::string name = window->nameOf(list);
    window->wheelRemainder_ += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = window->wheelRemainder_ / WHEEL_DELTA;
    window->wheelRemainder_ %= WHEEL_DELTA;
    if (notches != 0 && !name.empty() && window->onEvent_) {
        window->onEvent_({UserEvent::Type::Wheel, name, {}, notches, false});
    }
    return 0;
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (onMessage_) {
        if (const std::optional<LRESULT> result = onMessage_(message, wParam, lParam)) return *result;
    }
    switch (message) {
        case WM_COMMAND:
            if (lParam) onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_BUTTON) drawButton(item);
            if (item.CtlType == ODT_STATIC) item.hwndItem == status_ ? drawStatus(item) : drawPicture(item);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return staticColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return boxColours(reinterpret_cast<HDC>(wParam));
        case WM_SETTINGCHANGE:
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            // High Contrast switched on or off, or the system's colours changed: drawn again.
            highContrast_ = systemHighContrast();
            RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            break;
        case WM_PRINTCLIENT: {
            RECT client{};
            GetClientRect(window_, &client);
            paint(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        case WM_GETOBJECT:
            // The form's own object, whose simple elements are the labels it paints.
            if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
                if (IAccessible* form = accessibleObject()) {
                    const LRESULT result = lresultFor(form, wParam);
                    form->Release();
                    if (result) return result;
                }
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers the whole client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window_, &ps);
            paint(dc, ps.rcPaint);
            EndPaint(window_, &ps);
            return 0;
        }
        case WM_GETDPISCALEDSIZE: {
            // Windows asks, before a move to a monitor of another scale, what size the window will take
            // there: exactly the layout's at that scale (fitted to the work area), not a scaled guess.
            const int dpi = fittingDpi(static_cast<int>(wParam),
                                       workArea(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)));
            *reinterpret_cast<SIZE*>(lParam) = outerSize(dpi);
            return TRUE;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: everything again at its DPI, from the place Windows
            // suggests, and then moved into the monitor's work area.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            const RECT area = workArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
            layOut(fittingDpi(HIWORD(wParam), area));
            fitToWorkArea();
            return 0;
        }
        case WM_ACTIVATE:
            // The keyboard comes back to the control that had it when the window is activated again.
            if (LOWORD(wParam) == WA_INACTIVE) {
                lastFocus_ = GetFocus();
            } else if (lastFocus_ && IsChild(window_, lastFocus_)) {
                SetFocus(lastFocus_);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            // The arrow with an hourglass: the window still takes clicks while the board is busy.
            if (busy_ && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_APPSTARTING)));
                return TRUE;
            }
            break;
        case kWakeMessage:
            if (onWake_) onWake_();
            return 0;
        case WM_CLOSE:
            // Alt+F4, the title bar, taskkill: with a box of the window up, the window closes after it.
            if (!onClose_ || onClose_()) DestroyWindow(window_);
            return 0;
        case WM_ENDSESSION:
            // The session ends once this returns: a press under way stops, and the unload step runs.
            if (wParam && onClose_) onClose_();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace win32face
