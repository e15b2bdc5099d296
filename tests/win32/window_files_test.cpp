// The shared table of file rows through the real Win32 window: a profile file opened or saved with
// Ctrl+O and Ctrl+S (the dialogs answered by the test in place of the system's), then the window's
// press sends what pll-ctl apply sends for the file.
#include "face_driver.h"

namespace win32test {
namespace {

using facecases::FileRun;

class Win32FilesVersusCli : public Win32FaceDriver, public ::testing::WithParamInterface<FileRun> {
  public:
    Win32FilesVersusCli() { panel.logic().setFileDialogs(&scripted); }
    ~Win32FilesVersusCli() override { panel.logic().setFileDialogs(nullptr); }

    /// Ctrl+letter where the keyboard is, as the program's message loop hands it on.
    void shortcut(char letter) override {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        MSG message{
            GetFocus() ? GetFocus() : panel.handle(), WM_KEYDOWN, static_cast<WPARAM>(letter), 1, 0, {}};
        EXPECT_TRUE(panel.translateKeyboard(message)) << "Ctrl+" << letter;
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }
    facecases::ScriptedDialogs* dialogs() override { return &scripted; }

    facecases::ScriptedDialogs scripted;
};

TEST_P(Win32FilesVersusCli, ThePressSendsWhatPllCtlApplySends) {
    const facecases::FileCase& row = *GetParam().row;
    LocaleSeparator separator(GetParam().separator);
    ASSERT_EQ(panel.decimalSeparator(), GetParam().separator);
    facecases::writeCaseFiles(row);
    facecases::perform(row.before, *this);
    // Opening and saving send nothing and say nothing in a box.
    EXPECT_TRUE(board.packets().empty());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
    for (const facecases::Shown& s : row.shown) {
        EXPECT_EQ(text(s.control), s.expected(GetParam().separator)) << s.control;
    }
    board.clearCalls();
    facecases::perform(row.press, *this);
    EXPECT_FALSE(board.packets().empty());
    EXPECT_EQ(board.packets(), facecases::cliPackets(row));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, Win32FilesVersusCli,
                         ::testing::ValuesIn(facecases::fileRunsInBothSeparators()),
                         [](const auto& info) { return facecases::runName(info.param); });

}  // namespace
}  // namespace win32test
