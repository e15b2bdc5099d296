// The Win32 window started on a board named by its serial number, as pll-panel.exe --board makes it:
// the title names the board, and a press reaches that board or, when no board answers the serial
// number, nothing.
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

TEST(Win32BoardChoice, AWindowOnANamedBoardSaysWhichInItsTitleAndSendsToItAlone) {
    const struct {
        std::string serial;
        std::size_t packets;
        std::string message;
    } cases[] = {
        {"SIM-5712-0001", 1, ""},
        {"Z9", 0, "Плата «Z9» не найдена; подключены: SIM-5712-0001."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        boardlink::SimulatedBoard board{boardlink::CallRecord::On};
        boardlink::RecordingMessageSink messages;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link{board, messages, programEnd, c.serial};
        win32face::Win32Panel panel{GetModuleHandleW(nullptr), link, messages};
        panel.show(SW_SHOWNORMAL);
        EXPECT_EQ(win32face::windowText(panel.handle()),
                  std::string(boardlink::kAppTitle) + " — " + c.serial);
        SendMessageW(panel.window().control("BtnPWR"), BM_CLICK, 0, 0);
        EXPECT_EQ(board.packets().size(), c.packets);
        if (!c.message.empty()) {
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        }
    }
}

}  // namespace
}  // namespace win32test
