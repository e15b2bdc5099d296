// The Qt window started on a board named by its serial number, as pll-panel --board makes it: the
// title names the board, and a press reaches that board or, when no board answers the serial number,
// nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "app/qt/frm_main.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace {

TEST(QtBoardChoice, AWindowOnANamedBoardSaysWhichInItsTitleAndSendsToItAlone) {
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
        app::FrmMain window{link, messages};
        window.show();
        EXPECT_EQ(window.windowTitle().toStdString(), std::string(boardlink::kAppTitle) + " — " + c.serial);
        QTest::mouseClick(window.control("BtnPWR"), Qt::LeftButton);
        EXPECT_EQ(board.packets().size(), c.packets);
        if (!c.message.empty()) {
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        }
    }
}

}  // namespace
