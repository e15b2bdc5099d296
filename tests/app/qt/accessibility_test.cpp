// The window for the keyboard and for screen readers: Return presses the focused button, the focus and
// the mode in force are marked by more than a colour, every control in view has a name, nothing
// parked is exposed; Qt's own texts speak Russian.
#include <QAccessible>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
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

    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(top, nullptr);
    std::set<std::string> exposed;
    for (int i = 0; i < top->childCount(); ++i) {
        QAccessibleInterface* child = top->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(top->indexOfChild(child), i);
        const std::string name = child->object()->objectName().toStdString();
        SCOPED_TRACE(name);
        exposed.insert(name);
        EXPECT_FALSE(child->state().invisible);
        EXPECT_TRUE(window.rect().contains(static_cast<QWidget*>(child->object())->geometry()));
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

}  // namespace
}  // namespace apptest
