// The Win32 window under the mouse: the keyboard stays where a click put it, for the logic as on the
// screen, and a double-click is two clicks, as in the Qt window.
#include "window_fixture.h"

namespace win32test {
namespace {

TEST_F(Win32WindowTest, TheKeyboardStaysWhereAClickPutIt) {
    // Typed into a box, then a click on the map's button: the keyboard is on that button, and Space
    // presses it again rather than whatever the logic last thought (it was "Выйти из программы").
    type("TxtFout", "2450");
    mouseClick("BtnREG");
    EXPECT_EQ(focused(), "BtnREG");
    EXPECT_EQ(panel.logic().focused(), "BtnREG");
    key(VK_SPACE);
    EXPECT_TRUE(IsWindow(panel.handle()));
    EXPECT_FALSE(panel.logic().unloaded());
    EXPECT_TRUE(programEnd.exitCodes.empty());
    EXPECT_EQ(panel.logic().currentMode(), chip::Mode::Fixed);

    // After a click on a mode button Tab goes on from it, whatever moved the keyboard before.
    const struct {
        const char* clicked;
        const char* next;
    } cases[] = {{"BtnLFM", "BtnDIRECT"}, {"BtnF1", "BtnLFM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        panel.window().setFocus("BtnExit");  // the window's own move, which the logic does not hear
        mouseClick(c.clicked);
        tab();
        EXPECT_EQ(focused(), c.next);
        EXPECT_EQ(panel.logic().focused(), c.next);
    }
}

TEST_F(Win32WindowTest, ADoubleClickIsTwoClicks) {
    // The power button, drawn by the window: two toggles, the same packets as two single clicks.
    board.clearCalls();
    mouseClick("BtnPWR", true);
    const auto doubled = board.packets();
    EXPECT_TRUE(board.powered());
    board.clearCalls();
    mouseClick("BtnPWR");
    EXPECT_FALSE(board.powered());
    mouseClick("BtnPWR");
    EXPECT_TRUE(board.powered());
    EXPECT_EQ(doubled, board.packets());
    ASSERT_FALSE(doubled.empty());

    // A system button and a check box alike.
    board.clearCalls();
    mouseClick("BtnSave", true);
    const std::size_t once = board.packets().size() / 2;
    ASSERT_GT(once, 0u);
    board.clearCalls();
    mouseClick("BtnSave");
    EXPECT_EQ(board.packets().size(), once);
    const bool before = panel.logic().control("CBoxExtREF").checked;
    mouseClick("CBoxExtREF", true);
    EXPECT_EQ(panel.logic().control("CBoxExtREF").checked, before);
    EXPECT_EQ(panel.window().checked("CBoxExtREF"), before);
}

}  // namespace
}  // namespace win32test
