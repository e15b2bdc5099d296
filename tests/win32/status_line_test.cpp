// The Win32 status line with a report longer than its strip: the two lines drawn fit the strip, the
// last is cut with "…", and the whole report is the status line's tooltip and its text, which screen
// readers read.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/win32/win32_panel.h"
#include "app/win32/win32_text.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace win32test {
namespace {

TEST(Win32StatusLine, ALongReportIsCutInItsStripAndOfferedWhole) {
    // A serial number pasted wrong: the press's message names it and the boards present.
    const std::string serial(120, 'Z');
    const struct {
        std::string serial;
        bool cut;
    } cases[] = {{"SIM-5712-0001", false}, {serial, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        boardlink::SimulatedBoard board;
        boardlink::RecordingMessageSink messages;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link{board, messages, programEnd, c.serial};
        win32face::Win32Panel panel{GetModuleHandleW(nullptr), link, messages};
        panel.show(SW_SHOWNORMAL);
        SendMessageW(panel.window().control("BtnPWR"), BM_CLICK, 0, 0);

        const std::string report = panel.window().status();
        ASSERT_FALSE(report.empty());
        if (c.cut) {
            EXPECT_EQ(std::vector<std::string>{report}, messages.texts());
        }
        const std::vector<std::string>& lines = panel.window().statusLines();
        ASSERT_FALSE(lines.empty());
        ASSERT_LE(lines.size(), 2u);
        // Every line drawn is inside the strip, across and down, in the status line's own font.
        HWND status = panel.window().statusLine();
        RECT strip{};
        GetClientRect(status, &strip);
        HDC dc = GetDC(status);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)));
        for (const std::string& line : lines) {
            const std::wstring text = win32face::wide(line);
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            EXPECT_LE(size.cx, strip.right) << line;
        }
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(status, dc);
        EXPECT_LE(metrics.tmHeight * static_cast<LONG>(lines.size()), strip.bottom);
        const std::string& last = lines.back();
        EXPECT_EQ(last.size() >= 3 && last.compare(last.size() - 3, 3, "…") == 0, c.cut) << last;
        // The whole report for the mouse.
        EXPECT_EQ(panel.window().statusTooltip(), c.cut ? report : "");
    }
}

}  // namespace
}  // namespace win32test
