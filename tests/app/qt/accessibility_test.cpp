// The window for the keyboard and for screen readers: Return presses the focused button, the focus and
// the mode in force are marked by more than a colour, every control in view has a name, nothing
// parked is exposed; Qt's own texts speak Russian.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <algorithm>
#include <array>
#include <set>

#include "app/qt/caption_button.h"
#include "window_fixture.h"

namespace apptest {
namespace {

struct ReturnCase {
    const char* layout;  ///< the button clicked first for the layout, or null
    const char* focus;
    std::function<bool(const FrmMain&, const boardlink::SimulatedBoard&)> pressed;
};

// Every kind of button: a coloured mode button, the coloured power button, plain ones of the main
// panel, and those only the map view shows.
const ReturnCase kReturnCases[] = {
    {nullptr, "BtnLFM", [](const FrmMain& w, const auto&) { return w.currentMode() == chip::Mode::Lfm; }},
    {nullptr, "BtnPWR", [](const FrmMain&, const auto& b) { return !b.powered(); }},
    {nullptr, "BtnSave", [](const FrmMain&, const auto& b) { return !b.packets().empty(); }},
    {nullptr, "BtnAct", [](const FrmMain&, const auto& b) { return !b.packets().empty(); }},
    {"BtnREG", "BtnWrProf", [](const FrmMain&, const auto& b) { return !b.packets().empty(); }},
    {"BtnREG", "BtnRdProf", [](const FrmMain&, const auto& b) { return !b.packets().empty(); }},
};

TEST(AccessibilityTest, ReturnAndKeypadEnterPressTheFocusedButtonOfEveryKind) {
    for (const auto& key :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        for (const ReturnCase& c : kReturnCases) {
            SCOPED_TRACE(std::string(c.focus) + (key.first == Qt::Key_Enter ? " Enter" : " Return"));
            boardlink::SimulatedBoard board{boardlink::CallRecord::On};
            WatchingMessageSink messages;
            boardlink::RecordingProgramEnd programEnd;
            boardlink::BoardLink link{board, messages, programEnd};
            FrmMain window{link, messages};
            window.show();
            if (c.layout) window.button(c.layout)->click();
            window.control(c.focus)->setFocus();
            board.clearCalls();
            ASSERT_FALSE(c.pressed(window, board));
            QTest::keyClick(window.control(c.focus), key.first, key.second);
            EXPECT_TRUE(c.pressed(window, board));
        }
    }
}

TEST_F(WindowTest, ReturnInABoxOrListSendsNothingAndAHeldReturnPressesOnce) {
    for (const char* n : {"TxtFout", "CBoxDSM", "CBoxExtREF"}) {
        window.control(n)->setFocus();
        QTest::keyClick(window.control(n), Qt::Key_Return);
        EXPECT_TRUE(board.packets().empty()) << n;
    }
    EXPECT_TRUE(window.checkBox("CBoxExtREF")->isChecked());

    window.control("BtnSave")->setFocus();
    QTest::keyPress(window.control("BtnSave"), Qt::Key_Return);
    const std::size_t once = board.packets().size();
    ASSERT_GT(once, 0u);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(window.control("BtnSave"), &repeat);
    EXPECT_EQ(board.packets().size(), once);
}

struct LayoutCase {
    const char* name;
    std::vector<const char*> clicks;
    const char* active;  ///< the mode button pressed in
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    return os << c.name;
}

class ScreenReaderTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {};

// What a screen reader walks: the window's accessible children. Every control that takes the
// keyboard there has a name (a list its label's, not its text), and no parked or hidden one is there
// at all, although parked controls stay shown in the toolkit's sense.
TEST_P(ScreenReaderTest, EveryFocusableControlInViewIsNamedAndNothingParkedIsExposed) {
    for (const char* c : GetParam().clicks) click(c);
    // Make every control, the parked ones too, so that their leaving out is the window's doing.
    for (const app::ControlRow& row : app::controlTable()) window.control(row.name);

    // The window holds its client area, whatever scrolls it; the client area holds the controls.
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->childCount(), 1);
    QAccessibleInterface* top = frame->child(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->object(), window.client());
    EXPECT_EQ(top->parent(), frame);
    std::set<std::string> exposed;
    for (int i = 0; i < top->childCount(); ++i) {
        QAccessibleInterface* child = top->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(top->indexOfChild(child), i);
        const std::string name = child->object()->objectName().toStdString();
        SCOPED_TRACE(name);
        exposed.insert(name);
        EXPECT_FALSE(child->state().invisible);
        EXPECT_TRUE(window.client()->rect().contains(static_cast<QWidget*>(child->object())->geometry()));
        if (child->state().focusable) {
            const QString spoken = child->text(QAccessible::Name);
            EXPECT_FALSE(spoken.trimmed().isEmpty());
            if (auto* list = qobject_cast<QComboBox*>(child->object())) {
                EXPECT_NE(spoken, list->currentText());
                EXPECT_EQ(spoken.toStdString(), window.logic().accessibleName(name));
            }
        }
    }
    for (const app::ControlRow& row : app::controlTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exposed.count(row.name) == 1, window.logic().exposed(row.name));
        // Whatever the keyboard can reach, a reader finds.
        if (window.logic().reachable(row.name)) {
            EXPECT_EQ(exposed.count(row.name), 1u);
        }
    }
    EXPECT_EQ(exposed.count(""), 0u);        // nor the focus mark
    EXPECT_EQ(exposed.count("status"), 1u);  // but the status line is

    for (const char* b : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.control(b));
        EXPECT_TRUE(button->state().checkable) << b;
        EXPECT_EQ(button->state().checked, std::string_view(b) == GetParam().active) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, ScreenReaderTest,
                         ::testing::Values(LayoutCase{"fixed", {}, "BtnF1"},
                                           LayoutCase{"LFM", {"BtnLFM"}, "BtnLFM"},
                                           LayoutCase{"DIRECT", {"BtnDIRECT"}, "BtnDIRECT"},
                                           LayoutCase{"map", {"BtnREG"}, "BtnREG"},
                                           LayoutCase{"fixed_after_map", {"BtnREG", "BtnF1"}, "BtnF1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, NamesFollowTheLabelsAndThePowerAndThePictureAreDescribed) {
    auto spoken = [this](const char* name) {
        return QAccessible::queryAccessibleInterface(window.control(name))
            ->text(QAccessible::Name)
            .toStdString();
    };
    EXPECT_EQ(spoken("CBoxActP"), "Активный профиль");
    EXPECT_EQ(spoken("CBoxRecP"), "Запись в профиль");
    EXPECT_EQ(spoken("TxtFout"), "Значение частоты выходного сигнала, МГц");
    click("BtnLFM");
    EXPECT_EQ(spoken("TxtFout"), "Начальная частота ЛЧМ-сигнала, МГц");
    click("BtnREG");
    EXPECT_EQ(spoken("TxtR021"), "Reg02, байт 1");
    EXPECT_EQ(spoken("CBoxReg02"), "Reg02");

    QAccessibleInterface* power = QAccessible::queryAccessibleInterface(window.control("BtnPWR"));
    click("BtnF1");
    EXPECT_FALSE(power->state().checked);
    EXPECT_EQ(power->text(QAccessible::Description).toStdString(), "Питание микросхемы включено");
    click("BtnPWR");
    EXPECT_TRUE(power->state().checked);
    EXPECT_EQ(power->text(QAccessible::Description).toStdString(), "Питание микросхемы отключено");

    click("BtnDIRECT");
    const QString pins =
        QAccessible::queryAccessibleInterface(window.control("Image1"))->text(QAccessible::Description);
    EXPECT_TRUE(pins.contains(QStringLiteral("PRENM1"))) << pins.toStdString();
}

/// The colour of a pixel of the window as drawn.
QColor pixelAt(const QImage& image, QPoint p) {
    return QColor(image.pixel(p));
}

// From the first moment, before any Tab: a 2-px mark around the control with the keyboard, drawn on
// top, following it; and the mode in force framed, not only green.
TEST_F(WindowTest, TheFocusAndTheModeInForceAreMarkedByMoreThanAColour) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* mark = window.focusMark();
    ASSERT_TRUE(mark->isVisible());
    const QRect f1 = window.control("BtnF1")->geometry();
    EXPECT_TRUE(mark->geometry().contains(f1));
    const QImage drawn = window.grab().toImage();
    const QColor background = pixelAt(drawn, {f1.left() - 12, f1.center().y()});
    for (int x : {mark->geometry().left(), mark->geometry().left() + 1}) {
        EXPECT_GE(app::contrastRatio(pixelAt(drawn, {x, f1.center().y()}), background), 3.0) << x;
    }

    QTest::keyClick(window.control("BtnF1"), Qt::Key_Tab);
    EXPECT_EQ(window.logic().focused(), "BtnLFM");
    EXPECT_TRUE(mark->geometry().contains(window.control("BtnLFM")->geometry()));
    window.control("TxtFout")->setFocus();
    EXPECT_TRUE(mark->geometry().contains(window.control("TxtFout")->geometry()));
    click("BtnREG");  // the keyboard goes with the click
    EXPECT_TRUE(mark->geometry().contains(window.control("BtnREG")->geometry()));

    // BtnREG pressed in: a frame in the caption's colour over its edge; BtnF1 no longer.
    const QImage active = window.control("BtnREG")->grab().toImage();
    const QImage idle = window.control("BtnF1")->grab().toImage();
    const QColor face = pixelAt(active, {active.width() / 2, 6});
    for (int x : {0, 1}) {
        EXPECT_GE(app::contrastRatio(pixelAt(active, {x, active.height() / 2}), face), 4.5) << x;
    }
    EXPECT_LT(app::contrastRatio(pixelAt(idle, {1, idle.height() / 2}), pixelAt(idle, {idle.width() / 2, 6})),
              4.5);
}

TEST(QtTextsTest, QtsOwnTextsSpeakRussian) {
    const bool installed = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                             QStringLiteral("/qtbase_ru.qm"));
    EXPECT_EQ(app::installRussianQtTexts(), installed);
    if (!installed) GTEST_SKIP() << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy").toStdString(), "&Копировать");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// A screen reader presses a mode button or the power button as a click does: the same packets, the same
// mode and power afterwards, and the pressed-in state it reads is the logic's. It is offered no Toggle,
// which would flip the look without a click.
TEST(AccessibilityTest, AReadersPressOfAStateButtonDoesWhatAClickDoes) {
    struct Case {
        const char* layout;  ///< clicked first, or null
        const char* button;
    } cases[] = {{nullptr, "BtnLFM"}, {"BtnLFM", "BtnF1"}, {nullptr, "BtnDIRECT"},
                 {nullptr, "BtnREG"}, {nullptr, "BtnPWR"}, {"BtnPWR", "BtnPWR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout ? c.layout : "") + " " + c.button);
        struct Outcome {
            std::vector<std::array<std::uint8_t, 16>> packets;
            chip::Mode mode;
            std::string power;
            bool readerChecked;
        };
        auto run = [&c](bool byReader) {
            boardlink::SimulatedBoard board{boardlink::CallRecord::On};
            WatchingMessageSink messages;
            boardlink::RecordingProgramEnd programEnd;
            boardlink::BoardLink link{board, messages, programEnd};
            FrmMain window{link, messages};
            window.show();
            if (c.layout) window.button(c.layout)->click();
            board.clearCalls();
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.control(c.button));
            const bool before = button->state().checked;
            EXPECT_EQ(button->role(), QAccessible::PushButton);
            QAccessibleActionInterface* actions = button->actionInterface();
            EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            if (byReader) {
                actions->doAction(QAccessibleActionInterface::pressAction());
            } else {
                window.button(c.button)->click();
            }
            EXPECT_EQ(button->state().checked, window.logic().stateOn(c.button));
            // Every case changes the button's state: a mode not in force comes in, the power flips.
            EXPECT_NE(button->state().checked, before);
            return Outcome{board.packets(), window.currentMode(),
                           window.button("BtnPWR")->text().toStdString(), static_cast<bool>(button->state().checked)};
        };
        const Outcome clicked = run(false), pressed = run(true);
        EXPECT_EQ(pressed.packets, clicked.packets);
        EXPECT_EQ(pressed.mode, clicked.mode);
        EXPECT_EQ(pressed.power, clicked.power);
        EXPECT_EQ(pressed.readerChecked, clicked.readerChecked);
    }
}

// The status line is the window's status bar, whose name is the last report. (Qt sends the events that
// announce it only to a platform's accessibility bridge, which the offscreen platform has none of.)
TEST_F(WindowTest, TheStatusLineIsAStatusBarNamedByItsReport) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window.statusLine());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->parent()->object(), window.client());
    window.button("BtnAct")->click();
    EXPECT_EQ(status->text(QAccessible::Name).toStdString(), "Работает профиль 00");
}

// A list shows a reader its items without being opened, and a caption is the relation of its box, not a
// second name to read.
TEST_F(WindowTest, ListsExposeTheirItemsAndLabelsAreTheBuddiesOfTheirBoxes) {
    const auto& rows = app::controlTable();
    for (const char* name : {"CBoxActP", "CBoxIcp", "CBoxOUT"}) {
        SCOPED_TRACE(name);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.control(name));
        QAccessibleInterface* items = nullptr;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->role() == QAccessible::List) items = list->child(i);
        }
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(list->indexOfChild(items), 0);
        ASSERT_EQ(items->childCount(), static_cast<int>(row->items.size()));
        for (int i = 0; i < items->childCount(); ++i) {
            EXPECT_EQ(items->child(i)->text(QAccessible::Name).toStdString(), row->items[i]);
        }

        QLabel* label = window.label(row->labelledBy);
        EXPECT_EQ(label->buddy(), window.control(name));
        const auto labels = list->relations(QAccessible::Label);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](const auto& r) { return r.first->object() == label; }));
    }
    // Labels and boxes made later, as they come into view, are joined too.
    click("BtnLFM");
    EXPECT_EQ(window.label("LblStep")->buddy(), window.control("TxtStep"));
}

// Once the window starts to go, its accessible interface answers nothing: the controls go first, and a
// reader asking as they go must not reach the window's members.
TEST(AccessibilityTest, TheWindowAnswersNothingOnceItBeginsToGo) {
    boardlink::SimulatedBoard board;
    WatchingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};
    auto* window = new FrmMain(link, messages);
    window->show();
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
    ASSERT_EQ(top->childCount(), 1);
    ASSERT_GT(top->child(0)->childCount(), 10);
    std::vector<int> answers;
    QObject::connect(window->control("CBoxActP"), &QObject::destroyed, [&] {
        answers.push_back(top->isValid() ? 1 : 0);
        answers.push_back(top->childCount());
        answers.push_back(top->child(0) ? 1 : 0);
    });
    delete window;
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace apptest
