// The Win32 frmMain: construction from the control table, placement at the window's DPI, the events
// it forwards and the changes it applies. Drawing lives in win32_paint.cpp.
#include "app/win32/win32_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/win32/win32_text.h"
#include "link/user_notice.h"
#include "panel/picture_pixels.h"

namespace win32face {

namespace {

constexpr wchar_t kClassName[] = L"PllPanelFrmMain";
/// Posted by wake(): the window's logic has something handed over from the board's worker.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr int kFirstId = 100;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
/// Rows a list shows when dropped down, before it scrolls.
constexpr int kDroppedRows = 12;

// Windows 10's per-monitor DPI calls, looked up at run time: the program also starts on a Windows
// without them, laid out at the system DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <class Fn>
Fn user32(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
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

/// The six buttons of the mode and command column show a back colour; the others never change theirs.
bool showsBackColor(std::string_view button) {
    static constexpr std::string_view kColoured[] = {"BtnF1",  "BtnLFM", "BtnDIRECT",
                                                     "BtnREG", "BtnPWR", "BtnExit"};
    return std::find(std::begin(kColoured), std::end(kColoured), button) != std::end(kColoured);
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
            // system's own.
            return {
                L"BUTTON",
                static_cast<DWORD>(showsBackColor(row.name) ? BS_OWNERDRAW : BS_PUSHBUTTON | BS_MULTILINE) |
                    WS_TABSTOP,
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

Win32Window::Win32Window(HINSTANCE instance, std::function<void(const UserEvent&)> onEvent,
                         std::function<bool()> onClose)
    : instance_(instance), onEvent_(std::move(onEvent)), onClose_(std::move(onClose)) {
    static const bool registered = [instance] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = &Win32Window::windowProc;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.lpszClassName = kClassName;
        return RegisterClassExW(&c) != 0;
    }();
    if (!registered) std::abort();

    const panel::Pixels iconPixels = panel::appIcon();
    std::vector<BYTE> mask(static_cast<std::size_t>(iconPixels.height) * 4, 0);  // alpha decides instead
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = iconPixels.width;
    header.bV5Height = -iconPixels.height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour && bits) {
        std::copy(iconPixels.argb.begin(), iconPixels.argb.end(), static_cast<std::uint32_t*>(bits));
        HBITMAP monochrome = CreateBitmap(iconPixels.width, iconPixels.height, 1, 1, mask.data());
        ICONINFO info{TRUE, 0, 0, monochrome, colour};
        icon_ = CreateIconIndirect(&info);
        DeleteObject(monochrome);
        DeleteObject(colour);
    }

    window_ = CreateWindowExW(0, kClassName, wide(boardlink::kAppTitle).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance_, this);
    if (!window_) std::abort();
    if (icon_) {
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    }
    for (const panel::LineRow& l : panel::lineTable()) {
        lines_.emplace_back(std::string(l.name),
                            panel::LineState{l.x1, l.y1, l.x2, l.y2, l.color, l.visible});
    }
    createControls();
    orderForKeyboard();
    layOut(windowDpi(window_));
}

Win32Window::~Win32Window() {
    if (window_ && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    for (HFONT& font : fonts_) DeleteObject(font);
    DeleteObject(backgroundBrush_);
    DeleteObject(background_);
    if (icon_) DestroyIcon(icon_);
}

void Win32Window::createControls() {
    const auto& table = panel::controlTable();
    entries_.reserve(table.size());
    ++applying_;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const panel::ControlRow& row = table[i];
        const ControlClass c = classFor(row);
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | c.style;
        if (!(row.flags & panel::kHidden)) style |= WS_VISIBLE;
        HWND hwnd =
            CreateWindowExW(c.exStyle, c.name, wide(row.text).c_str(), style, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)), instance_, nullptr);
        if (!hwnd) std::abort();
        entries_.push_back({hwnd, &row, row.rect, row.backColor, std::make_unique<AccessibleFacts>()});
        answerScreenReaders(hwnd, entries_.back().facts.get());
        byName_.emplace(row.name, i);
        if (row.kind == panel::Kind::TextBox && panel::acceptedLength(row) > 0) {
            SendMessageW(hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(panel::acceptedLength(row)), 0);
        }
        if (row.kind == panel::Kind::CheckBox) {
            SendMessageW(hwnd, BM_SETCHECK, (row.flags & panel::kChecked) ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        if (row.kind == panel::Kind::List) {
            for (const std::string& item : row.items) {
                SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
            }
            const auto item = std::find(row.items.begin(), row.items.end(), row.text);
            if (item != row.items.end()) {
                SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(item - row.items.begin()), 0);
            } else {
                SetWindowTextW(hwnd, wide(row.text).c_str());
            }
        }
    }
    // Long reports wrap onto the strip's second line.
    status_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX, 0,
                        0, 0, 0, window_, nullptr, instance_, nullptr);
    if (!status_) std::abort();
    --applying_;
}

// Tab and Shift+Tab follow the windows' Z order, so the controls that take the keyboard go first in
// the designed order; labels and the picture go last, under everything that overlaps them ("Внеш."
// lies on the pin-out).
void Win32Window::orderForKeyboard() {
    HWND previous = HWND_TOP;
    for (const std::string& name : panel::focusOrder()) {
        HWND hwnd = control(name);
        SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
    }
    for (const Entry& e : entries_) {
        if (e.row->kind == panel::Kind::Label || e.row->kind == panel::Kind::Picture) {
            SetWindowPos(e.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    SetWindowPos(status_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int Win32Window::toPixels(int twips) const {
    return MulDiv(twips, dpi_, 1440);
}

HFONT Win32Window::fontFor(panel::Font font) const {
    return fonts_[static_cast<int>(font)];
}

void Win32Window::layOut(int dpi) {
    dpi_ = dpi;
    // The control table's fonts in points at this DPI: Tahoma 8.25 for every control without a font
    // of its own, and the bold captions.
    struct FontSpec {
        const wchar_t* face;
        double points;
        bool bold;
    };
    static constexpr FontSpec kFonts[] = {
        {L"Tahoma", 8.25, false}, {L"Verdana", 12, true}, {L"Tahoma", 9.75, true}, {L"Tahoma", 8.25, true}};
    for (int i = 0; i < 4; ++i) {
        if (fonts_[i]) DeleteObject(fonts_[i]);
        fonts_[i] = CreateFontW(-static_cast<int>(kFonts[i].points * dpi / 72 + 0.5), 0, 0, 0,
                                kFonts[i].bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, kFonts[i].face);
    }

    // The texture at its natural size: the pixels the client area has at this DPI.
    const int width = toPixels(panel::kClientWidth), height = toPixels(panel::kClientHeight);
    const panel::Pixels metal = panel::brushedMetal(width, height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = metal.width;
    info.bmiHeader.biHeight = -metal.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    if (backgroundBrush_) DeleteObject(backgroundBrush_);
    if (background_) DeleteObject(background_);
    background_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (background_ && bits)
        std::copy(metal.argb.begin(), metal.argb.end(), static_cast<std::uint32_t*>(bits));
    backgroundBrush_ = CreatePatternBrush(background_);

    RECT outer{0, 0, width, height};
    adjustWindowRect(outer, dpi);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (Entry& e : entries_) {
        SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(e.row->font)), FALSE);
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        if (e.row->kind == panel::Kind::List && GetComboBoxInfo(e.hwnd, &parts) && parts.hwndItem) {
            // The field's text from its very edge (a font resets the margins): the narrow lists hold
            // "PDP" and their longer items only without the edit's own margins.
            SendMessageW(parts.hwndItem, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
        }
        place(e);
    }
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(panel::Font::Default)), FALSE);
    SetWindowPos(status_, nullptr, toPixels(panel::kStatusRect.left), toPixels(panel::kStatusRect.top),
                 toPixels(panel::kStatusRect.width), toPixels(panel::kStatusRect.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32Window::place(Entry& e) {
    // Parked beyond the client area's edge: still a shown window, but no screen reader's business.
    const panel::TwipsRect& r = e.rect;
    e.facts->exposed = (GetWindowLongW(e.hwnd, GWL_STYLE) & WS_VISIBLE) && r.left >= 0 && r.top >= 0 &&
                       r.left + r.width <= panel::kClientWidth && r.top + r.height <= panel::kClientHeight;
    const int left = toPixels(e.rect.left), top = toPixels(e.rect.top);
    const int width = toPixels(e.rect.width), height = toPixels(e.rect.height);
    if (e.row->kind != panel::Kind::List) {
        SetWindowPos(e.hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A list's own height is that of its closed field, set through the field's item height; the height
    // it is given is the dropped-down list's.
    SetWindowPos(e.hwnd, nullptr, left, top, width, height * (kDroppedRows + 1),
                 SWP_NOZORDER | SWP_NOACTIVATE);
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

HWND Win32Window::control(std::string_view name) const {
    return entry(name).hwnd;
}

std::string Win32Window::nameOf(HWND control) const {
    for (const Entry& e : entries_) {
        if (e.hwnd == control || IsChild(e.hwnd, control)) return e.row->name;
    }
    return {};
}

void Win32Window::setText(std::string_view name, std::string_view text) {
    const Entry& e = entry(name);
    if (windowText(e.hwnd) == text) return;
    ++applying_;
    SetWindowTextW(e.hwnd, wide(text).c_str());
    if (panel::acceptedLength(*e.row) != e.row->maxLength) {
        // A map row's first box is cut back to its two characters while the user types on: the caret
        // stays at the end, where the next character would have gone.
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
    ++applying_;
    SendMessageW(entry(name).hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    --applying_;
}

void Win32Window::setChecked(std::string_view name, bool checked) {
    ++applying_;
    SendMessageW(entry(name).hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    --applying_;
}

void Win32Window::setVisible(std::string_view name, bool visible) {
    Entry& e = entry(name);
    ShowWindow(e.hwnd, visible ? SW_SHOWNA : SW_HIDE);
    place(e);
}

void Win32Window::setEnabled(std::string_view name, bool enabled) {
    EnableWindow(entry(name).hwnd, enabled ? TRUE : FALSE);
}

void Win32Window::setPosition(std::string_view name, const panel::TwipsRect& rect) {
    Entry& e = entry(name);
    if (e.rect == rect) return;
    e.rect = rect;
    place(e);
}

void Win32Window::describe(std::string_view name, std::string_view spoken, std::string_view description,
                           bool stateOn) {
    Entry& e = entry(name);
    e.facts->name = wide(spoken);
    e.facts->description = wide(description);
    if (e.facts->stateOn != stateOn) {
        e.facts->stateOn = stateOn;
        InvalidateRect(e.hwnd, nullptr, FALSE);
    }
}

void Win32Window::showFocusCues() {
    // Windows hides the focus rectangle until the first key press; this window shows it at once.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Win32Window::setBackColor(std::string_view name, panel::VbColor color) {
    Entry& e = entry(name);
    if (e.backColor == color) return;
    e.backColor = color;
    InvalidateRect(e.hwnd, nullptr, FALSE);
}

void Win32Window::setFocus(std::string_view name) {
    ++applying_;
    SetFocus(entry(name).hwnd);
    --applying_;
}

void Win32Window::setLine(std::string_view name, const panel::LineState& line) {
    for (auto& [lineName, state] : lines_) {
        if (lineName != name) continue;
        state = line;
        InvalidateRect(window_, nullptr, FALSE);
        return;
    }
    std::fprintf(stderr, "frmMain has no line named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

void Win32Window::setStatus(std::string_view text) {
    SetWindowTextW(status_, wide(text).c_str());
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
    return windowText(entry(name).hwnd);
}

panel::TwipsRect Win32Window::twips(std::string_view name) const {
    return entry(name).rect;
}

panel::VbColor Win32Window::backColor(std::string_view name) const {
    return entry(name).backColor;
}

bool Win32Window::checked(std::string_view name) const {
    return SendMessageW(entry(name).hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

panel::LineState Win32Window::line(std::string_view name) const {
    for (const auto& [lineName, state] : lines_) {
        if (lineName == name) return state;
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
            if (code == BN_CLICKED) onEvent_({UserEvent::Type::Click, name, {}, -1, false});
            break;
        case panel::Kind::CheckBox:
            if (code == BN_CLICKED) onEvent_({UserEvent::Type::Check, name, {}, -1, checked(name)});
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
    switch (message) {
        case WM_COMMAND:
            if (lParam) onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_BUTTON) drawButton(item);
            if (item.CtlType == ODT_STATIC) drawPicture(item);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return staticColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers the whole client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window_, &ps);
            paint(dc, ps.rcPaint);
            EndPaint(window_, &ps);
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: everything again at its DPI, in the rectangle
            // Windows suggests.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                         suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
            layOut(HIWORD(wParam));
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
