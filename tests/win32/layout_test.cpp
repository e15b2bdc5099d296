// The Win32 window made from the control table: every control where the table puts it, to the pixel
// at 96 dpi, in the table's fonts, and the keyboard in the table's order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "window_fixture.h"

namespace win32test {
namespace {

using panel::px;

TEST_F(Win32WindowTest, LaidOutAtNinetySixDpi) {
    // The rest of this file compares pixels at 96 dpi; the test prefix is made at that scale.
    ASSERT_EQ(panel.window().dpi(), 96);
    RECT client{};
    GetClientRect(panel.handle(), &client);
    EXPECT_EQ(client.right, px(panel::kClientWidth));
    EXPECT_EQ(client.bottom, px(panel::kClientHeight));
}

TEST_F(Win32WindowTest, EveryControlWhereTheTableHasIt) {
    ASSERT_EQ(panel.window().dpi(), 96);
    for (const panel::ControlRow& row : panel::controlTable()) {
        SCOPED_TRACE(row.name);
        const RECT r = clientRect(row.name);
        EXPECT_EQ(r.left, px(row.rect.left));
        EXPECT_EQ(r.top, px(row.rect.top));
        EXPECT_EQ(r.right - r.left, px(row.rect.width));
        // A list's own height is its closed field's; the drop-down is a window of its own.
        EXPECT_EQ(r.bottom - r.top, px(row.rect.height));
        EXPECT_EQ(shown(row.name), !(row.flags & panel::kHidden));
    }
}

TEST_F(Win32WindowTest, FontsOfTheTable) {
    struct Case {
        std::string_view control;
        const wchar_t* face;
        int pixels;  // 8.25 pt is 11 pixels at 96 dpi, 9.75 pt 13, 12 pt 16
        bool bold;
    };
    static constexpr Case kCases[] = {
        {"LblActP", L"Tahoma", 11, false}, {"TxtFout", L"Tahoma", 11, false},
        {"CBoxOUT", L"Tahoma", 11, false}, {"BtnF1", L"Tahoma", 11, true},
        {"BtnPWR", L"Tahoma", 11, true},   {"BtnSave", L"Tahoma", 13, true},
        {"BtnExit", L"Tahoma", 13, true},  {"LblFout", L"Tahoma", 13, true},
        {"Label1", L"Verdana", 16, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.control));
        HFONT font = fontOf(c.control);
        ASSERT_NE(font, nullptr);
        LOGFONTW f{};
        ASSERT_NE(GetObjectW(font, sizeof f, &f), 0);
        EXPECT_STREQ(f.lfFaceName, c.face);
        EXPECT_EQ(-f.lfHeight, c.pixels);
        EXPECT_EQ(f.lfWeight >= FW_BOLD, c.bold);
        EXPECT_EQ(f.lfCharSet, RUSSIAN_CHARSET);
    }
}

// The font the captions really get is Tahoma, regular and bold alike, not a fallback of other widths
// (a prefix without Tahoma gave DejaVu Sans and clipped captions that Windows users never see clipped).
TEST_F(Win32WindowTest, CaptionsAreSetInTahomaItself) {
    for (const char* name : {"LblActP", "BtnF1", "BtnSave"}) {
        SCOPED_TRACE(name);
        HWND target = isLabel(name) ? panel.handle() : control(name);
        HDC dc = GetDC(target);
        HGDIOBJ old = SelectObject(dc, fontOf(name));
        const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
        ASSERT_GT(size, 0u);
        std::vector<BYTE> buffer(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
        ASSERT_NE(GetOutlineTextMetricsW(dc, size, metrics), 0u);
        const auto* family = reinterpret_cast<const wchar_t*>(
            buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName));
        EXPECT_STREQ(family, L"Tahoma");
        SelectObject(dc, old);
        ReleaseDC(target, dc);
    }
}

TEST_F(Win32WindowTest, ListsCanBeTypedIntoAndHoldTheirItems) {
    for (const panel::ControlRow& row : panel::controlTable()) {
        if (row.kind != panel::Kind::List) continue;
        SCOPED_TRACE(row.name);
        HWND list = control(row.name);
        EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 3, CBS_DROPDOWN);
        ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(row.items.size()));
        EXPECT_EQ(text(row.name), row.text);
    }
}

TEST_F(Win32WindowTest, ListsDropDownTwelveRowsOrAllTheirItems) {
    // The lists in view at start and those the LFM layout makes when first shown: each is given its
    // drop-down's height when made, and its field's height comes from the font.
    for (const char* layout : {"BtnF1", "BtnLFM"}) {
        SCOPED_TRACE(layout);
        click(layout);
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind != panel::Kind::List || !panel.logic().exposed(row.name)) continue;
            SCOPED_TRACE(row.name);
            HWND list = control(row.name);
            COMBOBOXINFO parts{};
            parts.cbSize = sizeof parts;
            ASSERT_TRUE(GetComboBoxInfo(list, &parts));
            SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
            RECT dropped{};
            GetClientRect(parts.hwndList, &dropped);
            SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
            const auto rows = static_cast<std::size_t>(dropped.bottom / SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
            EXPECT_GE(rows, std::min<std::size_t>(row.items.size(), 12));
            RECT field{};
            GetWindowRect(list, &field);
            EXPECT_EQ(field.bottom - field.top, px(row.rect.height));
        }
    }
}

TEST_F(Win32WindowTest, ByteBoxesTakeTwoCharacters) {
    type("TxtR0A1", "ABC");
    EXPECT_EQ(text("TxtR0A1"), "AB");
}

// The status line stands in the strip below the frame, in the window's default font, and says what a
// press did.
TEST_F(Win32WindowTest, StatusLineBelowTheFrame) {
    ASSERT_EQ(panel.window().dpi(), 96);
    HWND status = panel.window().statusLine();
    RECT r{};
    GetWindowRect(status, &r);
    MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, px(panel::kStatusRect.left));
    EXPECT_EQ(r.top, px(panel::kStatusRect.top));
    EXPECT_EQ(r.right - r.left, px(panel::kStatusRect.width));
    EXPECT_EQ(r.bottom - r.top, px(panel::kStatusRect.height));
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_EQ(panel.window().status(), "");
    click("BtnPWR");
    EXPECT_EQ(panel.window().status(), "Питание выключено");
}

}  // namespace
}  // namespace win32test
