// "Внеш." in DIRECT mode: the external-control packet, the controls it locks and frees, and the
// connection that each change of the mark opens and closes, also when DIRECT mode clears it.
#include "layout_expectations.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class ExternalControlTest : public WindowTest {
  protected:
    void SetUp() override {
        click("BtnDIRECT");
        messages.messages.clear();
        board.clearCalls();
    }
    void tick() { click("CBoxExtDIRECT"); }
};

const char* const kLockedByTicking[] = {"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"};

TEST_F(ExternalControlTest, TickingLocksFiveControlsAndSendsTheExternalControlPacket) {
    // Bytes 2 to 15 are not the packet's own: they go out as the buffer holds them.
    for (std::size_t i = 2; i < 16; ++i) link.PacketBuffer[i] = static_cast<std::uint8_t>(0xA0 + i);
    tick();
    ASSERT_TRUE(window.checkBox("CBoxExtDIRECT")->isChecked());
    for (const char* n : kLockedByTicking) EXPECT_FALSE(enabled(n)) << n;

    const auto packets = board.packets();
    ASSERT_EQ(packets.size(), 1u);
    std::array<std::uint8_t, 16> expected{0x0F, 0x05};
    for (std::size_t i = 2; i < 16; ++i) expected[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(packets[0], expected);
    EXPECT_TRUE(board.externalControl());
    // Opened, written, closed: the connection does not outlive the click.
    const auto o = ops();
    ASSERT_FALSE(o.empty());
    EXPECT_EQ(callsOf(UsbOp::Open).size(), 1u);
    EXPECT_EQ(o.back(), UsbOp::Close);
    EXPECT_FALSE(board.isOpen());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ExternalControlTest, ClearingFreesFourControlsSendsNothingButStillOpensAndCloses) {
    tick();
    board.clearCalls();
    tick();
    ASSERT_FALSE(window.checkBox("CBoxExtDIRECT")->isChecked());
    for (const char* n : {"CBoxActP", "CBoxRecP", "BtnSave", "TxtFpd"}) EXPECT_TRUE(enabled(n)) << n;
    EXPECT_FALSE(enabled("BtnPWR"));  // only a mode button frees the power switch
    EXPECT_FALSE(enabled("BtnAct"));  // DIRECT mode locked it, "Внеш." never frees it
    EXPECT_TRUE(callsOf(UsbOp::Write).empty());
    EXPECT_EQ(callsOf(UsbOp::Open).size(), 1u);
    EXPECT_EQ(ops().back(), UsbOp::Close);
    EXPECT_FALSE(board.isOpen());
}

TEST_F(ExternalControlTest, EnteringDirectAgainClearsTheMarkThroughItsOwnHandler) {
    tick();
    board.clearCalls();
    click("BtnDIRECT");
    EXPECT_FALSE(window.checkBox("CBoxExtDIRECT")->isChecked());
    EXPECT_TRUE(shown("CBoxExtDIRECT"));
    // The cleared path ran inside the mode switch: a connection opened and closed, no packet.
    EXPECT_EQ(callsOf(UsbOp::Open).size(), 1u);
    EXPECT_EQ(ops().back(), UsbOp::Close);
    EXPECT_TRUE(callsOf(UsbOp::Write).empty());
    // ... and it freed the profile lists after the switch had locked them; BtnAct stays locked.
    EXPECT_TRUE(enabled("CBoxActP"));
    EXPECT_TRUE(enabled("CBoxRecP"));
    EXPECT_FALSE(enabled("BtnAct"));
    EXPECT_TRUE(enabled("BtnPWR"));
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kDirectInstructions});
    EXPECT_EQ(window.currentMode(), chip::Mode::Direct);
}

TEST_F(ExternalControlTest, EnteringDirectWithTheMarkClearTouchesNoBoard) {
    click("BtnDIRECT");
    EXPECT_TRUE(board.calls().empty());
}

TEST_F(ExternalControlTest, LeavingDirectHidesTheMarkAndKeepsIt) {
    tick();
    board.clearCalls();
    click("BtnLFM");
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kJumperWarning});
    for (const char* n : {"CBoxActP", "CBoxRecP", "BtnSave", "BtnAct", "BtnPWR", "TxtFpd"}) {
        EXPECT_TRUE(enabled(n)) << n;
    }
    EXPECT_FALSE(shown("CBoxExtDIRECT"));
    EXPECT_TRUE(window.checkBox("CBoxExtDIRECT")->isChecked());
    EXPECT_TRUE(board.calls().empty());
}

// With the board absent both paths still open and close (on the placeholder handle) and say so
// once; the controls change all the same.
TEST_F(ExternalControlTest, BoardAbsentOnEitherPathReportsItOnce) {
    board.setPresent(false);
    tick();
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kNotFound});
    for (const char* n : kLockedByTicking) EXPECT_FALSE(enabled(n)) << n;

    messages.messages.clear();
    tick();
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kNotFound});
    EXPECT_TRUE(enabled("CBoxActP"));

    EXPECT_TRUE(callsOf(UsbOp::Write).empty());
    const auto closes = callsOf(UsbOp::Close);
    ASSERT_EQ(closes.size(), 2u);
    for (const auto& c : closes) EXPECT_EQ(c.handle, 1u);
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

// A failed open ends the program: nothing after it may run, neither in the box's handler nor in
// the mode switch that cleared the box.
TEST_F(ExternalControlTest, FailedOpenStopsTheHandlersAtOnce) {
    tick();
    click("BtnLFM");  // the mark survives outside DIRECT mode
    messages.messages.clear();
    board.clearCalls();
    board.setOpenStatus(boardlink::SimulatedBoard::kFailStatus);
    click("BtnDIRECT");
    EXPECT_EQ(programEnd.exitCodes, std::vector<int>{boardlink::kFatalUsbExitCode});
    ASSERT_EQ(messages.messages.size(), 1u);  // the open error, and no DIRECT instructions after it
    EXPECT_EQ(messages.messages[0].text,
              "Ошибка при открытии устройства. Переподключите устройство и попробуйте снова.");
    EXPECT_TRUE(callsOf(UsbOp::Close).empty());
    EXPECT_TRUE(callsOf(UsbOp::Write).empty());
    // The cleared path did not get to free the lists, and the switch stopped before its layout.
    EXPECT_FALSE(enabled("CBoxActP"));
    EXPECT_EQ(window.backColor("BtnLFM"), app::ActiveButtonColor);
    EXPECT_EQ(window.twips("TxtDev").left, 2160);
    EXPECT_TRUE(enabled("CBoxDSM"));
}

}  // namespace
}  // namespace apptest
