// The shared table of file rows through the real Win32 window: a profile file opened or saved with
// Ctrl+O and Ctrl+S (the dialogs answered by the test in place of the system's), then the window's
// press sends what pll-ctl apply sends for the file.
#include "face_cases.h"
#include "window_fixture.h"

namespace win32test {
namespace {

using facecases::FileRun;

/// The user's decimal separator, set in the locale the window reads it from, and put back after.
class LocaleSeparator {
  public:
    explicit LocaleSeparator(char separator) {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 8);
        const wchar_t wanted[2] = {static_cast<wchar_t>(separator), L'\0'};
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, wanted);
    }
    ~LocaleSeparator() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_); }
    LocaleSeparator(const LocaleSeparator&) = delete;
    LocaleSeparator& operator=(const LocaleSeparator&) = delete;

  private:
    wchar_t saved_[8] = {};
};

class Win32FilesVersusCli : public Win32WindowTest,
                            public facecases::FaceDriver,
                            public ::testing::WithParamInterface<FileRun> {
  public:
    Win32FilesVersusCli() { panel.logic().setFileDialogs(&scripted); }
    ~Win32FilesVersusCli() override { panel.logic().setFileDialogs(nullptr); }

    void click(const std::string& button) override { Win32WindowTest::click(button); }
    void type(const std::string& box, const std::string& text) override { Win32WindowTest::type(box, text); }
    void pick(const std::string& list, int index) override { Win32WindowTest::pick(list, index); }
    void focus(const std::string& control) override { Win32WindowTest::focus(control); }
    void wheel(const std::string& list, int notches) override { Win32WindowTest::wheel(list, notches); }
    void tick(const std::string& box, bool checked) override {
        if ((SendMessageW(control(box), BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) {
            Win32WindowTest::click(box);
        }
    }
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
