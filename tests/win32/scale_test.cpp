// The Win32 window at other scales: moved to a monitor of 144, 192 or 240 dpi it is painted whole (no
// pixel left of what was there before, no control left where it was before a layout switch), its
// controls' edges where the twips put them, its size the layout's as it told Windows, inside the
// monitor's work area; and its status line and icons fit.
#include <algorithm>
#include <memory>

#include "panel/control_table.h"
#include "window_fixture.h"

namespace win32test {
namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;

class Win32Scale : public Win32WindowTest {
  protected:
    /// Paints the whole client area in a colour the window never uses, then lets the window paint.
    Screenshot paintedOver() {
        HWND window = panel.handle();
        RECT client{};
        GetClientRect(window, &client);
        HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
        return screenshot(window);
    }
    static int scaled(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }
};

TEST_F(Win32Scale, PaintedWholeAtEveryScale) {
    for (int dpi : {192, 240}) {
        SCOPED_TRACE(dpi);
        changeDpi(panel.handle(), dpi);
        ASSERT_EQ(panel.window().dpi(), dpi);
        for (const char* layout : {"BtnLFM", "BtnREG"}) {
            SCOPED_TRACE(layout);
            click(layout);
            const Screenshot shot = paintedOver();
            ASSERT_EQ(shot.width, scaled(panel::kClientWidth, dpi));
            ASSERT_EQ(shot.height, scaled(panel::kClientHeight, dpi));
            int unpainted = 0;
            for (std::uint32_t p : shot.pixels) unpainted += (p & 0xFFFFFFu) == kMagenta ? 1 : 0;
            EXPECT_EQ(unpainted, 0);
        }
    }
}

TEST_F(Win32Scale, ALayoutSwitchLeavesNothingOfTheOldLayout) {
    // The window after a switch, painted only where the switch invalidated it, against a window that
    // was at that layout from the start and is painted whole.
    for (int dpi : {240}) {
        SCOPED_TRACE(dpi);
        changeDpi(panel.handle(), dpi);
        click("BtnF1");
        screenshot(panel.handle());
        click("BtnREG");
        const Screenshot switched = screenshot(panel.handle(), false);

        boardlink::SimulatedBoard otherBoard;
        boardlink::BoardLink otherLink{otherBoard, messages, programEnd};
        Win32Panel fresh{GetModuleHandleW(nullptr), otherLink, messages};
        fresh.show(SW_SHOWNOACTIVATE);
        changeDpi(fresh.handle(), dpi);
        SendMessageW(fresh.window().control("BtnREG"), BM_CLICK, 0, 0);
        const Screenshot whole = screenshot(fresh.handle());

        ASSERT_EQ(switched.width, whole.width);
        ASSERT_EQ(switched.height, whole.height);
        int differing = 0;
        for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
            differing += (switched.pixels[i] & 0xFFFFFFu) != (whole.pixels[i] & 0xFFFFFFu) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Win32Scale, EdgesWhereTheTwipsPutThem) {
    // Left and right edges each rounded from twips: two controls that meet in twips meet in pixels.
    constexpr int kDpi = 144;
    changeDpi(panel.handle(), kDpi);
    for (const panel::ControlRow& row : panel::controlTable()) {
        SCOPED_TRACE(row.name);
        const panel::TwipsRect& t = panel.logic().control(row.name).rect;
        const RECT r = clientRect(row.name);
        EXPECT_EQ(r.left, scaled(t.left, kDpi));
        EXPECT_EQ(r.right, scaled(t.left + t.width, kDpi));
        EXPECT_EQ(r.top, scaled(t.top, kDpi));
        if (row.kind != panel::Kind::List) {
            EXPECT_EQ(r.bottom, scaled(t.top + t.height, kDpi));
        }
    }
}

TEST_F(Win32Scale, ItAsksForTheLayoutsSizeAndStaysInsideTheWorkArea) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(panel.handle(), MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& area = monitor.rcWork;
    // 288 dpi makes a window taller than the work area of the test's screen: laid out smaller, to fit.
    for (int dpi : {288, 192}) {
        SCOPED_TRACE(dpi);
        SIZE asked{};
        ASSERT_TRUE(SendMessageW(panel.handle(), WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi),
                                 reinterpret_cast<LPARAM>(&asked)));
        changeDpi(panel.handle(), dpi);
        RECT now{};
        GetWindowRect(panel.handle(), &now);
        // Room for the client area at the scale the window takes there, and no more than a frame's.
        const int taken = panel.window().dpi();
        EXPECT_GE(asked.cx, scaled(panel::kClientWidth, taken));
        EXPECT_GE(asked.cy, scaled(panel::kClientHeight, taken));
        EXPECT_LE(asked.cx, scaled(panel::kClientWidth, taken) + MulDiv(40, taken, 96));
        EXPECT_LE(asked.cy, scaled(panel::kClientHeight, taken) + MulDiv(80, taken, 96));
        EXPECT_LE(asked.cx, area.right - area.left);
        EXPECT_LE(asked.cy, area.bottom - area.top);
        EXPECT_GE(now.left, area.left);
        EXPECT_GE(now.top, area.top);
        EXPECT_LE(now.right, area.right);
        EXPECT_LE(now.bottom, area.bottom);
        EXPECT_LE(panel.window().dpi(), dpi);
        if (dpi != 288) {
            EXPECT_EQ(panel.window().dpi(), dpi) << "it fits at the monitor's own scale";
        }
        RECT client{};
        GetClientRect(panel.handle(), &client);
        EXPECT_EQ(client.right, scaled(panel::kClientWidth, panel.window().dpi()));
        EXPECT_EQ(client.bottom, scaled(panel::kClientHeight, panel.window().dpi()));
    }
}

TEST_F(Win32Scale, TheStatusLinesTwoLinesInsideTheWindowBelowTheFrame) {
    for (int dpi : {192}) {  // 96 dpi: the layout's own test
        SCOPED_TRACE(dpi);
        changeDpi(panel.handle(), dpi);
        HWND status = panel.window().statusLine();
        RECT r{};
        GetWindowRect(status, &r);
        MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
        HDC dc = GetDC(status);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(status, dc);
        EXPECT_GE(r.bottom - r.top, 2 * metrics.tmHeight);
        EXPECT_LE(r.bottom, scaled(panel::kClientHeight, dpi) - 2);
        EXPECT_GT(r.top, scaled(panel.logic().line("Line4").y1, dpi));
    }
}

TEST_F(Win32Scale, LargeAndSmallIconsOfTheirOwnSizes) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        changeDpi(panel.handle(), dpi);
        auto big = reinterpret_cast<HICON>(SendMessageW(panel.handle(), WM_GETICON, ICON_BIG, 0));
        auto small = reinterpret_cast<HICON>(SendMessageW(panel.handle(), WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(big, nullptr);
        ASSERT_NE(small, nullptr);
        EXPECT_NE(big, small);
        auto side = [](HICON icon) {
            ICONINFO info{};
            GetIconInfo(icon, &info);
            BITMAP bitmap{};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
            return bitmap.bmWidth;
        };
        // Windows' own sizes: 16 and 32 pixels at 96 dpi, as many more as the scale asks.
        EXPECT_EQ(side(small), MulDiv(16, dpi, 96));
        EXPECT_EQ(side(big), MulDiv(32, dpi, 96));
    }
}

TEST(Win32Program, ItsIconResourceHoldsTheSizesWindowsUses) {
    HMODULE program = LoadLibraryExW(win32face::wide(PLL_PANEL_EXE).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << PLL_PANEL_EXE;
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(group, nullptr);
    // GRPICONDIR: reserved, type, count (three WORDs), then 14-byte entries whose first byte is the width
    // (0 for 256).
    const int count = group[4] | group[5] << 8;
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const int width = group[6 + 14 * i];
        sizes.push_back(width == 0 ? 256 : width);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
    FreeLibrary(program);
}

}  // namespace
}  // namespace win32test
