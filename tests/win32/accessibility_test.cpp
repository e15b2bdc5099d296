// The Win32 window for the keyboard and for screen readers: Return presses the focused button of
// either kind, and what a reader gets from a control's accessible object (WM_GETOBJECT, as readers
// ask) is the logic's name and state (read from what the window hands that object): boxes and lists named by
// their labels, the mode in force pressed in, parked controls invisible although their windows stay shown.
#include <functional>
#include <memory>

#include "window_fixture.h"

namespace win32test {
namespace {

class Win32Access : public Win32WindowTest {
  protected:
    // The window answers readers through COM, as the program does once it starts.
    Win32Access() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Win32Access() override { CoUninitialize(); }

    /// Return (or keypad Enter, the same key with the extended bit) where the keyboard is, as the
    /// program's message loop hands it on; true when the window used it.
    bool pressReturn(bool keypad = false, bool repeated = false) {
        LPARAM flags = 1 | (keypad ? (1L << 24) : 0) | (repeated ? (1L << 30) : 0);
        MSG message{GetFocus(), WM_KEYDOWN, VK_RETURN, flags, 0, {}};
        return panel.translateKeyboard(message);
    }

    /// What the window hands a screen reader for a control: its accessible object (answered on
    /// WM_GETOBJECT) reads these. Wine's AccessibleObjectFromWindow does not hand the object back
    /// in-process (E_NOINTERFACE), so the test reads what the object answers from.
    const win32face::AccessibleFacts& facts(std::string_view name) {
        return panel.window().accessibleFacts(name);
    }
    std::string spoken(std::string_view name) { return win32face::utf8(facts(name).name); }
};

TEST_F(Win32Access, ReturnAndKeypadEnterPressTheFocusedButtonOfEitherKind) {
    const struct {
        const char* layout;
        const char* focus;  ///< BtnLFM and BtnPWR are drawn by the window, the others are the system's
        std::function<bool(Win32Panel&, const boardlink::SimulatedBoard&)> pressed;
    } cases[] = {
        {"BtnF1", "BtnLFM",
         [](Win32Panel& p, const auto&) { return p.logic().currentMode() == chip::Mode::Lfm; }},
        {"BtnF1", "BtnPWR", [](Win32Panel&, const auto& b) { return !b.powered(); }},
        {"BtnF1", "BtnSave", [](Win32Panel&, const auto& b) { return !b.packets().empty(); }},
        {"BtnREG", "BtnRdProf", [](Win32Panel&, const auto& b) { return !b.packets().empty(); }},
    };
    for (bool keypad : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.focus) + (keypad ? " keypad Enter" : " Return"));
            click(c.layout);
            if (!board.powered()) click("BtnPWR");
            panel.window().setFocus(c.focus);
            board.clearCalls();
            if (std::string_view(c.focus) == "BtnLFM") {
                ASSERT_FALSE(c.pressed(panel, board));
            }
            EXPECT_TRUE(pressReturn(keypad, true)) << "a held key is the button's";
            EXPECT_TRUE(board.packets().empty()) << "and presses nothing more";
            EXPECT_TRUE(pressReturn(keypad));
            EXPECT_TRUE(c.pressed(panel, board));
        }
    }
    // In a box Return is the box's own (the dialog keys' handling takes it), and sends nothing.
    click("BtnF1");
    type("TxtFout", "2450");
    board.clearCalls();
    pressReturn();
    EXPECT_TRUE(board.packets().empty());
    EXPECT_EQ(panel.logic().focused(), "TxtFout");
}

TEST_F(Win32Access, ReadersGetTheLogicsNamesAndStatesAndNothingParked) {
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        SCOPED_TRACE(layout);
        click(layout);
        for (const panel::ControlRow& row : panel::controlTable()) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(facts(row.name).exposed, panel.logic().exposed(row.name));
            if (panel.logic().reachable(row.name)) {
                EXPECT_EQ(spoken(row.name), panel.logic().accessibleName(row.name));
                EXPECT_FALSE(spoken(row.name).empty());
            }
            EXPECT_EQ(facts(row.name).stateOn, panel.logic().stateOn(row.name));
        }
        EXPECT_TRUE(facts(layout).stateOn);
    }
    EXPECT_EQ(spoken("TxtR021"), "Reg02, байт 1");
    EXPECT_EQ(spoken("CBoxReg0A"), "Reg0A");
    click("BtnLFM");
    EXPECT_EQ(spoken("CBoxActP"), "Активный профиль");
    EXPECT_EQ(spoken("TxtFout"), "Начальная частота ЛЧМ-сигнала, МГц");
    // Parked, the map's boxes are still shown windows: only readers are told otherwise.
    EXPECT_TRUE(shown("TxtR021"));
}

// A screen reader may hold a control's object after the window is gone: its late calls fail cleanly,
// and never read what the window freed. While the window lives, a late-bound client (IDispatch) hears
// the logic's name, as an early-bound one does.
TEST(Win32AccessibleObject, AnswersByNameWhileTheWindowLivesAndFailsCleanlyAfter) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    boardlink::SimulatedBoard board;
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};
    auto panel = std::make_unique<Win32Panel>(GetModuleHandleW(nullptr), link, messages);
    const std::string expected = panel->logic().accessibleName("TxtFout");
    // The object itself, as WM_GETOBJECT hands it to COM (Wine does not hand it back in-process).
    HWND box = panel->window().control("TxtFout");
    IAccessible* object = win32face::accessibleObjectOf(box);
    ASSERT_NE(object, nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    ASSERT_EQ(object->get_accName(self, &name), S_OK);
    EXPECT_EQ(win32face::utf8(name), expected);
    SysFreeString(name);

    wchar_t accName[] = L"accName";
    LPOLESTR names[] = {accName};
    DISPID id = 0;
    ASSERT_HRESULT_SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS arguments{&self, nullptr, 1, 0};
    VARIANT result{};
    ASSERT_HRESULT_SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                            &arguments, &result, nullptr, nullptr));
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(win32face::utf8(result.bstrVal), expected);
    VariantClear(&result);

    panel.reset();
    name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(name, nullptr);
    VARIANT state{};
    EXPECT_EQ(object->get_accState(self, &state), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(object->get_accDescription(self, &name), CO_E_OBJNOTCONNECTED);
    long count = -1;
    EXPECT_EQ(object->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    object->Release();
    CoUninitialize();
}

}  // namespace
}  // namespace win32test
