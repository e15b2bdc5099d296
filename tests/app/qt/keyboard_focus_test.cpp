// The keyboard in every layout: Tab and Shift+Tab keep the designed order but stop only at controls
// the user can see, so a digit typed after a Tab never lands in a parked, hidden or disabled box.
#include <QInputMethodEvent>
#include <QWheelEvent>
#include <algorithm>
#include <map>

#include "layout_expectations.h"
#include "window_fixture.h"

namespace apptest {
namespace {

std::vector<std::string> mapByteBoxes() {
    std::vector<std::string> out;
    for (const std::string nn : kMapAddresses) {
        for (int b = 1; b <= 3; ++b) out.push_back("TxtR" + nn + std::to_string(b));
    }
    return out;
}

std::vector<std::string> mapTickBoxes() {
    std::vector<std::string> out;
    for (const std::string nn : kMapAddresses) out.push_back("CBoxReg" + nn);
    return out;
}

struct KeyboardCase {
    const char* name;
    std::vector<const char*> clicks;    ///< what the user clicked to get there
    std::vector<std::string> tabCycle;  ///< the controls Tab visits once round, in order
};

std::ostream& operator<<(std::ostream& os, const KeyboardCase& c) {
    return os << c.name;
}

std::vector<KeyboardCase> keyboardCases() {
    const std::vector<std::string> fixed = {"BtnF1",    "BtnLFM",  "BtnDIRECT", "BtnREG",     "CBoxActP",
                                            "CBoxRecP", "BtnSave", "TxtFref",   "CBoxExtREF", "TxtFpd",
                                            "TxtFout",  "CBoxDSM", "CBoxOUT",   "CBoxIcp",    "BtnPWR",
                                            "BtnExit",  "CBoxPDP", "BtnAct"};
    std::vector<std::string> lfm(fixed.begin(), fixed.end() - 2);
    lfm.insert(lfm.end(),
               {"TxtDev", "TxtStep", "TxtTime", "CBoxDir", "CBoxRepeat", "CBoxTrig", "CBoxPDP", "BtnAct"});
    std::vector<std::string> map = {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "BtnExit"};
    for (const std::string& n : mapByteBoxes()) map.push_back(n);
    map.insert(map.end(), {"BtnWrProf", "BtnRdProf", "CBoxREG"});
    for (const std::string& n : mapTickBoxes()) map.push_back(n);
    map.push_back("ChkAll");
    return {
        {"fixed", {}, fixed},
        {"LFM", {"BtnLFM"}, lfm},
        {"DIRECT",
         {"BtnDIRECT"},
         {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "BtnSave", "TxtFref", "CBoxExtREF", "TxtFpd", "TxtFout",
          "BtnPWR", "BtnExit", "CBoxExtDIRECT"}},
        {"DIRECT_external",
         {"BtnDIRECT", "CBoxExtDIRECT"},
         {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "TxtFref", "CBoxExtREF", "TxtFout", "BtnExit",
          "CBoxExtDIRECT"}},
        {"map", {"BtnREG"}, map},
        // Leaving a layout gives its controls back to the keyboard and takes the others away.
        {"fixed_after_map", {"BtnREG", "BtnF1"}, fixed},
        {"LFM_after_map", {"BtnREG", "BtnLFM"}, lfm},
    };
}

class KeyboardTest : public WindowTest, public ::testing::WithParamInterface<KeyboardCase> {
  protected:
    /// The window's control that holds the keyboard (a list's own edit field counts as the list).
    std::string focused() const {
        QWidget* w = window.focusWidget();
        while (w && w->parentWidget() != window.client()) w = w->parentWidget();
        return w ? w->objectName().toStdString() : "";
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.focusWidget(), k, modifiers);
    }
    /// Every text the user could type into: the text boxes and the lists' edit fields, by name.
    std::map<std::string, std::string> texts() const {
        std::map<std::string, std::string> out;
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            QWidget* owner = edit;
            while (owner->parentWidget() != window.client()) owner = owner->parentWidget();
            out[owner->objectName().toStdString()] = edit->text().toStdString();
        }
        return out;
    }
};

TEST_P(KeyboardTest, TabAndShiftTabStopOnlyWhereTheUserCanSeeAndTypingReachesNothingElse) {
    for (const char* c : GetParam().clicks) click(c);
    const std::vector<std::string>& cycle = GetParam().tabCycle;
    const std::map<std::string, std::string> before = texts();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // From "Выйти из программы", where the fault showed: the next Tab went into the parked TxtDev.
    window.control("BtnExit")->setFocus(Qt::MouseFocusReason);
    const auto exitAt = std::find(cycle.begin(), cycle.end(), "BtnExit") - cycle.begin();
    const std::size_t n = cycle.size();
    std::vector<std::string> forward, expectedForward, backward, expectedBackward;
    for (std::size_t i = 1; i <= n; ++i) {
        key(Qt::Key_Tab);
        forward.push_back(focused());
        QTest::keyClicks(window.focusWidget(), "7");
        expectedForward.push_back(cycle[(exitAt + i) % n]);
    }
    EXPECT_EQ(forward, expectedForward);
    for (std::size_t i = 1; i <= n; ++i) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(focused());
        expectedBackward.push_back(cycle[(exitAt + n - i) % n]);
    }
    EXPECT_EQ(backward, expectedBackward);

    // The digit replaced the text of every box and list Tab stopped at, and of nothing else.
    for (const auto& [name, text] : texts()) {
        const bool visited = std::find(cycle.begin(), cycle.end(), name) != cycle.end();
        EXPECT_EQ(text, visited ? "7" : before.at(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, KeyboardTest, ::testing::ValuesIn(keyboardCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// However the layout changes, a control it moves out of view gives up the keyboard: a click on a
// mode button need not take the focus (it does not on every platform), and the handlers run the
// same from anywhere.
TEST_F(WindowTest, ALayoutSwitchTakesTheKeyboardFromTheControlsItParks) {
    const struct {
        const char* name;
        void (FrmMain::*enter)();
        const char* focus;
        void (FrmMain::*leave)();
    } cases[] = {
        {"LFM input parked by fixed mode", &FrmMain::BtnLFM_Click, "TxtDev", &FrmMain::BtnF1_Click},
        {"LFM input parked by the map", &FrmMain::BtnLFM_Click, "CBoxTrig", &FrmMain::BtnREG_Click},
        {"main panel parked by the map", &FrmMain::BtnF1_Click, "TxtFout", &FrmMain::BtnREG_Click},
        {"map parked by DIRECT mode", &FrmMain::BtnREG_Click, "TxtR0A2", &FrmMain::BtnDIRECT_Click},
        {"map button hidden by LFM mode", &FrmMain::BtnREG_Click, "BtnRdProf", &FrmMain::BtnLFM_Click},
    };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (window.*c.enter)();
        window.control(c.focus)->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(window.focusWidget(), window.control(c.focus));
        const std::string texts = text("TxtDev") + text("TxtFout") + text("TxtR0A2");
        (window.*c.leave)();

        QWidget* now = window.focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(window.client()->rect().contains(now->geometry())) << now->objectName().toStdString();
        EXPECT_TRUE(now->isVisible() && now->isEnabled()) << now->objectName().toStdString();
        QTest::keyClicks(now, "7");
        EXPECT_EQ(text("TxtDev") + text("TxtFout") + text("TxtR0A2"), texts);
    }
}

// The rule is the keyboard's alone: a click still puts the caret into any box in view.
TEST_F(WindowTest, AClickStillFocusesTheControlUnderTheMouse) {
    const struct {
        const char* mode;
        const char* box;
    } cases[] = {{"BtnF1", "TxtFout"}, {"BtnLFM", "TxtDev"}, {"BtnREG", "TxtR0A1"}, {"BtnDIRECT", "TxtFref"}};
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& c : cases) {
        click(c.mode);
        click(c.box);
        EXPECT_EQ(window.focusWidget(), window.control(c.box)) << c.box;
        window.textBox(c.box)->selectAll();
        QTest::keyClicks(window.focusWidget(), "42");
        EXPECT_EQ(text(c.box), "42") << c.box;
    }
}

/// What an input method does when the box it composes in loses the keyboard: commits the composed text.
class CommitOnFocusOut final : public QObject {
  public:
    explicit CommitOnFocusOut(QString text) : text_(std::move(text)) {}
    bool eventFilter(QObject* box, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            QInputMethodEvent commit;
            commit.setCommitString(text_);
            QCoreApplication::sendEvent(box, &commit);
        }
        return false;
    }

  private:
    QString text_;
};

// Text still being composed when the logic moves the keyboard (Tab here) is the user's: the box shows
// it afterwards, so the logic holds it and the next press sends it.
TEST_F(WindowTest, TextAnInputMethodCommitsAsTheKeyboardMovesOnReachesTheLogic) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* box = window.textBox("TxtFout");
    box->setFocus();
    box->clear();
    QInputMethodEvent composing(QStringLiteral("2450,7"), {});
    QCoreApplication::sendEvent(box, &composing);
    ASSERT_EQ(window.logic().text("TxtFout"), "");
    CommitOnFocusOut inputMethod(QStringLiteral("2450,7"));
    box->installEventFilter(&inputMethod);

    QTest::keyClick(box, Qt::Key_Tab);
    box->removeEventFilter(&inputMethod);
    EXPECT_EQ(window.logic().focused(), "CBoxDSM");
    EXPECT_EQ(text("TxtFout"), "2450,7");
    EXPECT_EQ(window.logic().text("TxtFout"), "2450,7");
    window.button("BtnSave")->click();
    // "частота 2450,700008 МГц" (or with a point, as the locale has it), not the 3600 MHz it held before.
    EXPECT_NE(window.statusLine()->text().indexOf(QStringLiteral("частота 2450")), -1)
        << window.statusLine()->text().toStdString();
}

// A wheel turn over a list without the keyboard is left to the window, which scrolls where it must;
// over the list with the keyboard it is the list's.
TEST_F(WindowTest, TheWheelOverAListWithoutTheKeyboardGoesOnToTheWindow) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto turn = [this](const char* list) {
        QComboBox* box = window.list(list);
        const QPointF at = QRectF(box->rect()).center();
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn("CBoxOUT"));
    EXPECT_EQ(listText("CBoxOUT"), "Сигнал захвата (Lock)");
    window.list("CBoxOUT")->setFocus();
    EXPECT_TRUE(turn("CBoxOUT"));
    EXPECT_NE(listText("CBoxOUT"), "Сигнал захвата (Lock)");
    EXPECT_EQ(window.logic().text("CBoxOUT"), listText("CBoxOUT"));
}

}  // namespace
}  // namespace apptest
