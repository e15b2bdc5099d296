// What the Win32 frmMain draws itself: the background, the frame lines and the labels, the coloured
// buttons, the pin-out picture, and the texture behind the transparent check boxes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/win32/win32_text.h"
#include "app/win32/win32_window.h"
#include "panel/picture_pixels.h"
#include "panel/window_colours.h"

namespace win32face {

namespace {

COLORREF mix(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

/// A disabled caption on `back`: the grey where it reads, else moved toward the enabled caption's
/// colour just far enough to read.
COLORREF disabledCaption(COLORREF back, COLORREF grey, COLORREF enabled) {
    for (int step = 0; step <= 16; ++step) {
        auto mixChannel = [step](int from, int to) { return from + (to - from) * step / 16; };
        const COLORREF c = RGB(mixChannel(GetRValue(grey), GetRValue(enabled)),
                               mixChannel(GetGValue(grey), GetGValue(enabled)),
                               mixChannel(GetBValue(grey), GetBValue(enabled)));
        if (panel::contrastRatio(c, back) >= panel::kCaptionContrast) return c;
    }
    return enabled;
}

/// `value` mod `period`, never negative.
int wrapped(int value, int period) {
    const int r = value % period;
    return r < 0 ? r + period : r;
}

/// The texture's pixels of the client area's `width` x `height` from (`left`, `top`) into `out`, rows
/// `width` pixels apart; beyond the texture's own size it repeats.
void texturePixels(int left, int top, int width, int height, panel::Argb* out) {
    for (int row = 0; row < height; ++row) {
        const int y = wrapped(top + row, panel::kTextureHeight);
        for (int x = left; x < left + width;) {
            const int from = wrapped(x, panel::kTextureWidth);
            const int run = std::min(left + width - x, panel::kTextureWidth - from);
            panel::brushedMetalPart(from, y, run, 1, out + static_cast<std::ptrdiff_t>(row) * width + (x - left),
                                    width);
            x += run;
        }
    }
}

/// A 32-bit top-down DIB's header of `width` x `height` pixels.
BITMAPINFOHEADER topDown(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    return header;
}

}  // namespace

void Win32Window::paintTexture(HDC dc, const RECT& area, POINT origin) const {
    const int width = area.right - area.left;
    if (width <= 0 || area.bottom <= area.top) return;
    // A strip of rows at a time: the pixels of a whole window repaint would be a megabyte.
    constexpr int kStripRows = 32;
    std::vector<panel::Argb> strip(static_cast<std::size_t>(width) * kStripRows);
    for (int top = area.top; top < area.bottom; top += kStripRows) {
        const int rows = std::min<int>(kStripRows, area.bottom - top);
        texturePixels(area.left + origin.x, top + origin.y, width, rows, strip.data());
        BITMAPINFO info{};
        info.bmiHeader = topDown(width, rows);
        StretchDIBits(dc, area.left, top, width, rows, 0, 0, width, rows, strip.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    }
}

HBRUSH Win32Window::groundOf(HWND control) {
    RECT at{};
    GetClientRect(control, &at);
    MapWindowPoints(control, window_, reinterpret_cast<POINT*>(&at), 2);
    Ground& ground = grounds_[control];
    if (ground.brush && EqualRect(&ground.at, &at)) return ground.brush;
    if (ground.brush) DeleteObject(ground.brush);
    ground = {};
    const int width = at.right - at.left, height = at.bottom - at.top;
    if (width <= 0 || height <= 0) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // A packed DIB: the header, then the pixels; the brush keeps a copy of its own.
    constexpr std::size_t kHeaderWords = sizeof(BITMAPINFOHEADER) / sizeof(panel::Argb);
    std::vector<panel::Argb> packed(kHeaderWords + static_cast<std::size_t>(width) * height);
    const BITMAPINFOHEADER header = topDown(width, height);
    std::memcpy(packed.data(), &header, sizeof header);
    texturePixels(at.left, at.top, width, height, packed.data() + kHeaderWords);
    ground = {CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS), at};
    return ground.brush;
}

bool Win32Window::systemHighContrast() const {
    if (highContrastOverride_) return *highContrastOverride_;
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

void Win32Window::overrideHighContrast(std::optional<bool> on) {
    highContrastOverride_ = on;
    highContrast_ = systemHighContrast();
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

COLORREF Win32Window::shown(panel::VbColor color) const {
    // &H800000xx is system colour xx; anything else is &H00BBGGRR, which is a COLORREF already.
    if (highContrast_ && panel::isSystemColor(color)) return GetSysColor(static_cast<int>(color & 0xFFu));
    return static_cast<COLORREF>(panel::standardColor(color));
}

void Win32Window::paint(HDC dc, const RECT& area) {
    // The texture from the client area's corner over all of the area; under High Contrast the system's
    // dialog colour instead.
    if (highContrast_) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        paintTexture(dc, area);
    }

    const int width = std::max(1, MulDiv(1, dpi_, 96));
    for (auto& [name, drawn] : drawnLines_) {
        const panel::LineState& l = logic_.line(name);
        drawn = l;
        if (!l.visible) continue;
        HPEN pen = CreatePen(PS_SOLID, width, shown(l.color));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, toPixels(l.x1), toPixels(l.y1), nullptr);
        LineTo(dc, toPixels(l.x2), toPixels(l.y2));
        SetPixel(dc, toPixels(l.x2), toPixels(l.y2), shown(l.color));  // LineTo leaves out the end
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    paintLabels(dc, area);
}

namespace {

/// How a label's caption is laid out in its rectangle, as the system's static control lays it out: a
/// one-line caption is cut at the rectangle's end rather than wrapped onto a line that has no room;
/// the long captions wrap.
UINT labelFormat(const panel::ControlRow& row) {
    const UINT align = (row.flags & panel::kCentred) ? DT_CENTER | DT_WORDBREAK
                       : (row.flags & panel::kWrap)  ? DT_LEFT | DT_WORDBREAK
                                                     : DT_LEFT;
    return align | DT_EXPANDTABS | DT_NOPREFIX;
}

}  // namespace

void Win32Window::paintLabels(HDC dc, const RECT& area) {
    painted_.clear();
    // The first label of the table lies on top where two meet: drawn last.
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        if (e->row->kind != panel::Kind::Label) continue;
        // Only what is in view: a parked label is never drawn, not even beyond the client area.
        if (!logic_.exposed(e->row->name)) {
            e->paintedAt = e->facts->area = {};
            continue;
        }
        const panel::ControlState& now = state(*e);
        e->paintedAt = pixels(now.rect);
        RECT overlap{};
        if (!IntersectRect(&overlap, &e->paintedAt, &area)) continue;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, e->paintedAt.left, e->paintedAt.top, e->paintedAt.right, e->paintedAt.bottom);
        // The label's own ground over the frame lines, as a control's window would cover them: the
        // texture lined up with the window's, or the system's dialog colour under High Contrast.
        if (highContrast_) {
            FillRect(dc, &e->paintedAt, GetSysColorBrush(COLOR_BTNFACE));
        } else {
            paintTexture(dc, overlap);
        }
        SetBkMode(dc, TRANSPARENT);
        // Fixed colours on the fixed texture: the desktop's palette has no say in what reads on it. The
        // texture's darker streaks are what a grey caption must read against.
        const COLORREF ink = highContrast_ ? GetSysColor(now.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)
                             : now.enabled ? shown(panel::kWindowText)
                                           : disabledCaption(RGB(196, 196, 199), shown(panel::kGrayText),
                                                             shown(panel::kWindowText));
        SetTextColor(dc, ink);
        SelectObject(dc, fontFor(e->row->font));
        const std::wstring caption = wide(now.text);
        RECT box = e->paintedAt;
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &box, labelFormat(*e->row));
        RestoreDC(dc, saved);
        e->facts->area = e->paintedAt;
        painted_.push_back({e->row->name, now.text, e->paintedAt});
    }
}

void Win32Window::invalidateLabel(Entry& e) {
    // Where it was painted, and where it stands now if it is in view: nothing else of the window.
    if (!IsRectEmpty(&e.paintedAt)) InvalidateRect(window_, &e.paintedAt, FALSE);
    if (logic_.exposed(e.row->name)) {
        const RECT now = pixels(state(e).rect);
        InvalidateRect(window_, &now, FALSE);
    }
}

LRESULT Win32Window::staticColours(HDC dc, HWND control) {
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    // Check boxes (and the status line) are transparent: the texture shows through, lined up with the
    // window's.
    if (lstrcmpiW(className, L"Static") != 0 && lstrcmpiW(className, L"Button") != 0) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(control));
    }
    const bool enabled = IsWindowEnabled(control);
    SetBkMode(dc, TRANSPARENT);
    if (highContrast_) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // Fixed colours on the fixed texture: the desktop's palette has no say in what reads on it. The
    // texture's darker streaks are what a grey caption must read against.
    const COLORREF text = shown(panel::kWindowText);
    SetTextColor(dc, enabled ? text : disabledCaption(RGB(196, 196, 199), shown(panel::kGrayText), text));
    // The ground's pattern starts at the control's corner, where the brush's part of the texture does.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    return reinterpret_cast<LRESULT>(groundOf(control));
}

LRESULT Win32Window::boxColours(HDC dc) {
    // Boxes and lists in the window's own colours too, or the system's under High Contrast.
    const COLORREF back = highContrast_ ? GetSysColor(COLOR_WINDOW) : shown(panel::kWindowBack);
    SetTextColor(dc, highContrast_ ? GetSysColor(COLOR_WINDOWTEXT) : shown(panel::kWindowText));
    SetBkColor(dc, back);
    SetDCBrushColor(dc, back);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

void Win32Window::drawButton(const DRAWITEMSTRUCT& item) {
    const std::string name = nameOf(item.hwndItem);
    if (name.empty()) return;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    // The caption in a colour that reads on the button's own; under High Contrast a state colour is the
    // system's selection. A disabled button shows its colour faded toward the button face, and its
    // caption still reads.
    Entry& e = entry(name);
    e.drawnBack = state(e).backColor;
    const panel::VbColor stored = highContrast_ ? panel::highContrastBackColor(e.drawnBack) : e.drawnBack;
    COLORREF back = shown(stored);
    COLORREF ink = shown(panel::captionColorOn(stored));
    if (disabled) {
        back = highContrast_ ? shown(panel::kButtonFace) : mix(back, shown(panel::kButtonFace));
        ink = highContrast_ ? shown(panel::kGrayText)
                            : disabledCaption(back, shown(panel::kGrayText), shown(panel::kButtonText));
    }

    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    // The caption wraps and is centred as a whole; a press moves it as the system's buttons do.
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(item.hwndItem, caption.data(), length + 1);
    caption.resize(static_cast<std::size_t>(length));
    const int inset = MulDiv(3, dpi_, 96);
    RECT text{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
    RECT measured = text;
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    DrawTextW(dc, caption.c_str(), length, &measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    const int shift = pressed ? 1 : 0;
    const LONG top =
        text.top + std::max<LONG>(0, ((text.bottom - text.top) - (measured.bottom - measured.top)) / 2);
    RECT place{text.left + shift, top + shift, text.right + shift, text.bottom + shift};
    SetTextColor(dc, ink);
    DrawTextW(dc, caption.c_str(), length, &place, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);

    if (e.facts->stateOn) {
        // The mode in force is told by more than its green: a frame in the caption's colour over the
        // button's edge.
        const int frame = std::max(2, MulDiv(2, dpi_, 96));
        HBRUSH pen = CreateSolidBrush(ink);
        for (int i = 0; i < frame; ++i) {
            RECT ring{r.left + i, r.top + i, r.right - i, r.bottom - i};
            FrameRect(dc, &ring, pen);
        }
        DeleteObject(pen);
    }
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        // The system's dotted focus rectangle, two pixels wide.
        SetTextColor(dc, ink);
        for (int i = 0; i < 2; ++i) {
            RECT focus{r.left + inset + i, r.top + inset + i, r.right - inset - i, r.bottom - inset - i};
            DrawFocusRect(dc, &focus);
        }
    }
}

// Image1, the DIRECT connector's pin-out: drawn at the window's scale, so it stays sharp at any DPI.
void Win32Window::drawPicture(const DRAWITEMSTRUCT& item) {
    // The picture's design in its 108 x 242 pixels at 96 dpi.
    constexpr int kWidth = 108, kHeight = 242, kTop = 6, kRowHeight = 19, kRows = 10;
    constexpr int kLeft = 6, kRight = kWidth - 7, kMiddle = kWidth / 2, kBottom = kTop + kRows * kRowHeight;
    static_assert(kRows == panel::kPinout.size());
    auto s = [this](int design) { return MulDiv(design, dpi_, 96); };

    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    HBRUSH board = CreateSolidBrush(RGB(212, 212, 208));
    FillRect(dc, &r, board);
    DeleteObject(board);

    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN frame = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, frame);
    Rectangle(dc, r.left, r.top, r.left + s(kWidth), r.top + s(kHeight));
    HPEN table = CreatePen(PS_SOLID, std::max(1, s(1)), RGB(60, 60, 60));
    SelectObject(dc, table);
    Rectangle(dc, r.left + s(kLeft), r.top + s(kTop), r.left + s(kRight) + 1, r.top + s(kBottom) + 1);
    MoveToEx(dc, r.left + s(kMiddle), r.top + s(kTop), nullptr);
    LineTo(dc, r.left + s(kMiddle), r.top + s(kBottom));
    for (int row = 1; row < kRows; ++row) {
        MoveToEx(dc, r.left + s(kLeft), r.top + s(kTop + row * kRowHeight), nullptr);
        LineTo(dc, r.left + s(kRight), r.top + s(kTop + row * kRowHeight));
    }

    HFONT font =
        CreateFontW(-s(9), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 2; ++column) {
            RECT cell{r.left + s(column == 0 ? kLeft : kMiddle), r.top + s(kTop + row * kRowHeight),
                      r.left + s(column == 0 ? kMiddle : kRight), r.top + s(kTop + (row + 1) * kRowHeight)};
            const std::wstring pin =
                wide(panel::kPinout[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
            DrawTextW(dc, pin.c_str(), static_cast<int>(pin.size()), &cell,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }

    // The key mark of pin 1, below the table at the lower left.
    HBRUSH key = CreateSolidBrush(RGB(250, 250, 250));
    SelectObject(dc, key);
    const int cx = r.left + s(29) / 2, cy = r.top + s(2 * kHeight - 37) / 2, radius = s(5);
    Ellipse(dc, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);

    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(font);
    DeleteObject(frame);
    DeleteObject(table);
    DeleteObject(key);
}

}  // namespace win32face
