// The Win32 window shows what the window's logic holds, in every layout; the keyboard goes where the
// logic sends it; and input no window should choke on is refused as the logic refuses it.
#include <algorithm>
#include <functional>

#include "face_cases.h"
#include "headless_window.h"
#include "window_fixture.h"

namespace win32test {
namespace {

using panel::px;

/// The window and the logic's record of it agree on every control and line: a control's window, a
/// painted label as the form last painted it whole.
void expectWindowShowsLogic(Win32Panel& panel) {
    const panel::PanelLogic& logic = panel.logic();
    win32face::Win32Window& window = panel.window();
    RedrawWindow(panel.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const auto& painted = window.paintedLabels();
    for (const panel::ControlRow& row : panel::controlTable()) {
        SCOPED_TRACE(row.name);
        const panel::ControlState& state = logic.control(row.name);
        if (row.kind == panel::Kind::Label) {
            const auto drawn = std::find_if(painted.begin(), painted.end(),
                                            [&row](const auto& p) { return p.name == row.name; });
            // Painted when shown and in sight, else never (a parked label is not drawn off screen).
            ASSERT_EQ(drawn != painted.end(), logic.exposed(row.name));
            if (drawn == painted.end()) continue;
            EXPECT_EQ(drawn->area.left, px(state.rect.left));
            EXPECT_EQ(drawn->area.top, px(state.rect.top));
            EXPECT_EQ(drawn->text, state.text);
            continue;
        }
        // Never yet in view, a control is made from this state when first asked for.
        if (!window.made(row.name)) {
            EXPECT_FALSE(logic.exposed(row.name));
        }
        HWND hwnd = window.control(row.name);
        RECT r{};
        GetWindowRect(hwnd, &r);
        MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, px(state.rect.left));
        EXPECT_EQ(r.top, px(state.rect.top));
        EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0, state.visible);
        EXPECT_EQ(IsWindowEnabled(hwnd) != FALSE, state.enabled);
        if (row.kind != panel::Kind::Picture) {
            EXPECT_EQ(window.text(row.name), state.text);
        }
        if (row.kind == panel::Kind::CheckBox) {
            EXPECT_EQ(window.checked(row.name), state.checked);
        }
        if (row.kind == panel::Kind::List) {
            EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), state.selection);
        }
        if (row.kind == panel::Kind::Button) {
            EXPECT_EQ(window.backColor(row.name), state.backColor);
        }
    }
    for (const panel::LineRow& l : panel::lineTable()) {
        SCOPED_TRACE(std::string(l.name));
        EXPECT_EQ(window.line(l.name), logic.line(l.name));
    }
}

class Win32Driver : public Win32WindowTest, public facecases::FaceDriver {
  public:
    void click(const std::string& button) override { Win32WindowTest::click(button); }
    void type(const std::string& box, const std::string& text) override { Win32WindowTest::type(box, text); }
    void pick(const std::string& list, int index) override { Win32WindowTest::pick(list, index); }
    void focus(const std::string& control) override { Win32WindowTest::focus(control); }
    void wheel(const std::string& list, int notches) override { Win32WindowTest::wheel(list, notches); }
    void tick(const std::string& box, bool checked) override {
        if (panel.window().checked(box) != checked) Win32WindowTest::click(box);
    }
    /// Pastes `text` over a box's whole text from the clipboard, as Ctrl+V would.
    void paste(std::string_view name, std::string_view text) {
        const std::wstring w = win32face::wide(text);
        ASSERT_TRUE(OpenClipboard(panel.handle()));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
        std::copy_n(w.c_str(), w.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
        HWND target = editOf(control(name));
        SetFocus(target);
        SendMessageW(target, EM_SETSEL, 0, -1);
        SendMessageW(target, WM_PASTE, 0, 0);
    }
    /// The Win32 window and the window's logic alone, given the same input a user should not be able to
    /// break anything with: the same packets and the same messages, and no program end.
    void expectSameAsLogicAlone(const std::vector<facecases::Action>& before,
                                const std::function<void(facecases::FaceDriver&)>& input) {
        paneltest::HeadlessWindow alone;
        alone.view.separator = panel.decimalSeparator();
        facecases::perform(before, *this);
        facecases::perform(before, alone);
        input(*this);
        input(alone);
        EXPECT_EQ(board.packets(), alone.board.packets());
        EXPECT_EQ(messages.texts(), alone.messages.texts());
        EXPECT_TRUE(programEnd.exitCodes.empty());
    }
};

struct Layout {
    const char* name;
    std::vector<facecases::Action> actions;
};

class Win32Layouts : public Win32Driver, public ::testing::WithParamInterface<Layout> {};

TEST_P(Win32Layouts, WindowShowsWhatTheLogicHolds) {
    facecases::perform(GetParam().actions, *this);
    expectWindowShowsLogic(panel);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, Win32Layouts,
    ::testing::Values(
        Layout{"Start", {}}, Layout{"Lfm", {facecases::click("BtnLFM")}},
        Layout{"Direct", {facecases::click("BtnDIRECT")}},
        Layout{"RegisterMap", {facecases::click("BtnREG")}},
        Layout{"LfmThenFixed", {facecases::click("BtnLFM"), facecases::click("BtnF1")}},
        Layout{"PowerOff", {facecases::click("BtnPWR")}},
        Layout{"DirectExternal", {facecases::click("BtnDIRECT"), facecases::tick("CBoxExtDIRECT", true)}},
        Layout{"ReferenceCleared", {facecases::type("TxtFref", "100"), facecases::tick("CBoxExtREF", false)}},
        Layout{"MapUntickedAll", {facecases::click("BtnREG"), facecases::tick("ChkAll", false)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32Driver, TabStopsOnlyWhereTheLogicSendsIt) {
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnREG"}) {
        SCOPED_TRACE(layout);
        Win32WindowTest::click(layout);
        std::vector<std::string> expected;
        for (const std::string& name : panel::focusOrder()) {
            if (panel.logic().reachable(name)) expected.push_back(name);
        }
        ASSERT_FALSE(expected.empty());
        panel.window().setFocus(expected.front());
        panel.logic().focusEntered(expected.front());
        std::vector<std::string> visited = {focused()};
        for (std::size_t i = 1; i < expected.size(); ++i) {
            tab();
            visited.push_back(focused());
            EXPECT_EQ(visited.back(), panel.logic().focused());
        }
        EXPECT_EQ(visited, expected);
        tab();
        EXPECT_EQ(focused(), expected.front()) << "Tab wraps round";
        tab(true);
        EXPECT_EQ(focused(), expected.back()) << "Shift+Tab goes back";
    }
}

TEST_F(Win32Driver, ALayoutSwitchTakesTheKeyboardFromTheControlsItParks) {
    type("TxtFout", "2450");
    ASSERT_EQ(focused(), "TxtFout");
    Win32WindowTest::click("BtnREG");  // the main panel is parked
    EXPECT_EQ(focused(), panel.logic().focused());
    EXPECT_TRUE(panel.logic().reachable(focused())) << focused();
}

TEST_F(Win32Driver, TenThousandCharactersPastedIntoABoxAreRefusedAsByTheLogic) {
    const std::string huge(10000, '7');
    paneltest::HeadlessWindow alone;
    alone.view.separator = panel.decimalSeparator();
    paste("TxtFout", huge);
    EXPECT_EQ(text("TxtFout"), huge);
    alone.type("TxtFout", huge);
    Win32WindowTest::click("BtnSave");
    alone.click("BtnSave");
    EXPECT_EQ(board.packets(), alone.board.packets());
    EXPECT_EQ(messages.texts(), alone.messages.texts());
    EXPECT_EQ(messages.messages.size(), 1u) << "refused";
    EXPECT_TRUE(board.packets().empty());
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

TEST_F(Win32Driver, APasteIntoAByteBoxKeepsItsTwoCharacters) {
    paste("TxtR0A1", std::string(10000, 'F'));
    EXPECT_EQ(text("TxtR0A1"), "FF");
    EXPECT_EQ(panel.logic().text("TxtR0A1"), "FF");
}

TEST_F(Win32Driver, AListWithNoItemChosenIsHandledAsByTheLogic) {
    expectSameAsLogicAlone({}, [](facecases::FaceDriver& face) {
        face.type("CBoxDSM", "");
        face.type("CBoxActP", "");
        face.click("BtnSave");
        face.click("BtnAct");
    });
}

TEST_F(Win32Driver, AClickOnADisabledButtonDoesNothing) {
    Win32WindowTest::click("BtnDIRECT");
    ASSERT_FALSE(enabled("BtnAct"));
    board.clearCalls();
    messages.messages.clear();
    Win32WindowTest::click("BtnAct");
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Win32Driver, ExitUnloadsAndClosesTheWindow) {
    Win32WindowTest::click("BtnExit");
    EXPECT_TRUE(panel.logic().unloaded());
    EXPECT_FALSE(IsWindow(panel.handle()));
    // The quit the closed window posted belongs to no loop here.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Shown the usual way, the window has the keyboard on the first mode button at once; shown without being
// activated, it stays inactive (the keyboard would activate it) and has the keyboard there once it is.
TEST(Win32Show, TheKeyboardOnTheFirstModeButtonOnceTheWindowIsActive) {
    for (const int command : {SW_SHOWNORMAL, SW_SHOWNOACTIVATE}) {
        SCOPED_TRACE(command);
        boardlink::SimulatedBoard board;
        boardlink::RecordingMessageSink messages;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link{board, messages, programEnd};
        Win32Panel panel{GetModuleHandleW(nullptr), link, messages};
        panel.show(command);
        const bool activated = command != SW_SHOWNOACTIVATE;
        EXPECT_EQ(GetActiveWindow() == panel.handle(), activated);
        if (!activated) {
            EXPECT_EQ(GetFocus(), nullptr);
            SetActiveWindow(panel.handle());
        }
        EXPECT_EQ(GetFocus(), panel.window().made("BtnF1"));
        EXPECT_EQ(panel.logic().focused(), "BtnF1");
    }
}

}  // namespace
}  // namespace win32test
