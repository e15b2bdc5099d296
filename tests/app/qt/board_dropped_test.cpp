// Each button that sends packets, clicked while the board vanishes before one of them: the press
// stops there, the connection is closed, one message (the application's title) says what reached the
// board, and the window goes on.
#include "window_fixture.h"

namespace apptest {
namespace {

struct DroppedCase {
    const char* name;
    const char* modeButton;  ///< the view the button is clicked in
    const char* button;
    int goneAtPacket;  ///< the packet whose presence check finds no board
    const char* message;
};

const DroppedCase kCases[] = {
    {"WriteDataFourthPacket", "BtnF1", "BtnSave", 3,
     "Плата отключилась во время записи: отправлено 3 из 11 слов. Профиль 00 записан не полностью."},
    {"WriteDataLastLfmWord", "BtnLFM", "BtnSave", 10,
     "Плата отключилась во время записи: отправлено 10 из 11 слов. Профиль 00 записан не полностью."},
    {"WriteProfileSecondRow", "BtnREG", "BtnWrProf", 2,
     "Плата отключилась во время записи: отправлено 2 из 13 слов. Профиль 00 записан не полностью."},
    {"WriteDataDirect", "BtnDIRECT", "BtnSave", 0, "Устройство не найдено."},
    {"Activate", "BtnF1", "BtnAct", 0, "Устройство не найдено."},
    {"Power", "BtnF1", "BtnPWR", 0, "Устройство не найдено."},
    {"ExternalControl", "BtnDIRECT", "CBoxExtDIRECT", 0, "Устройство не найдено."},
};

class BoardDroppedTest : public WindowTest, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(BoardDroppedTest, PressStopsAndSaysHowFarItGot) {
    const DroppedCase& c = GetParam();
    click(c.modeButton);
    messages.messages.clear();
    board.clearCalls();
    // The open takes four library calls, each packet three (count, product string, write).
    const std::size_t check = 4 + 3 * static_cast<std::size_t>(c.goneAtPacket);
    board.setPresenceAtCall(check, false);
    board.setPresenceAtCall(check + 1, true);  // back at once: the rest must still stay unsent

    click(c.button);

    EXPECT_EQ(board.packets().size(), static_cast<std::size_t>(c.goneAtPacket));
    EXPECT_EQ(messages.messages, (std::vector<RecordedMessage>{{c.message, ""}}));
    ASSERT_FALSE(board.calls().empty());
    EXPECT_EQ(board.calls().back().op, UsbOp::Close);
    EXPECT_TRUE(programEnd.exitCodes.empty());

    // The window goes on: the next press sends its whole sequence (calls are not cleared here, or
    // the call numbers of the injected presence changes would come round again).
    click("BtnF1");
    messages.messages.clear();
    const std::size_t before = board.packets().size();
    click("BtnSave");
    EXPECT_EQ(board.packets().size() - before, 11u);
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{});
}

INSTANTIATE_TEST_SUITE_P(EveryButton, BoardDroppedTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apptest
