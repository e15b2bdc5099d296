// The shared table of requests through the real Win32 window, typed, picked, ticked and clicked with
// window messages, in both decimal separators of the user's locale: the packets pll-ctl sends, the
// messages and the texts written back into the window's own controls.
#include "face_cases.h"

#include "window_fixture.h"

namespace win32test {
namespace {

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

using facecases::Run;

class Win32VersusCli : public Win32WindowTest,
                       public facecases::FaceDriver,
                       public ::testing::WithParamInterface<Run> {
  public:
    void click(const std::string& button) override { Win32WindowTest::click(button); }
    void type(const std::string& box, const std::string& text) override { Win32WindowTest::type(box, text); }
    void pick(const std::string& list, int index) override { Win32WindowTest::pick(list, index); }
    void focus(const std::string& control) override { Win32WindowTest::focus(control); }
    void wheel(const std::string& list, int notches) override { Win32WindowTest::wheel(list, notches); }
    void paste(const std::string& box, const std::string& text) override {
        // What a paste does in an edit: the clipboard's text over the selection, one change for the whole.
        HWND target = control(box);
        SetFocus(target);
        SendMessageW(target, EM_SETSEL, 0, -1);
        SendMessageW(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(win32face::wide(text).c_str()));
    }
    void tick(const std::string& box, bool checked) override {
        // A user clicks a check box only to change its mark.
        if ((SendMessageW(control(box), BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) {
            Win32WindowTest::click(box);
        }
    }
};

TEST_P(Win32VersusCli, SamePacketsMessagesAndTextsWrittenBack) {
    const facecases::FaceCase& row = *GetParam().row;
    LocaleSeparator separator(GetParam().separator);
    ASSERT_EQ(panel.decimalSeparator(), GetParam().separator);
    facecases::perform(row.before, *this);
    board.clearCalls();
    messages.messages.clear();
    facecases::prepareBoard(row, board);
    facecases::perform(row.request, *this);

    facecases::FaceResult result{
        board.packets(), facecases::opsOf(board), messages.texts(), {}, GetParam().separator};
    // What the window's own controls read, not what the logic holds.
    for (const auto& shown : row.shown) result.shown.emplace_back(shown.control, text(shown.control));
    result.status = panel.window().status();
    facecases::expectSameAsCli(row, result);
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, Win32VersusCli, ::testing::ValuesIn(facecases::runsInBothSeparators()),
                         [](const auto& info) { return facecases::runName(info.param); });

}  // namespace
}  // namespace win32test
