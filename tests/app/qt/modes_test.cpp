// The three mode buttons and the map button: every transition, its messages and their order, and
// what a layout switch must leave alone.
#include "layout_expectations.h"
#include "window_fixture.h"

namespace apptest {
namespace {

const char* buttonFor(View v) {
    switch (v) {
        case View::Fixed:
            return "BtnF1";
        case View::Lfm:
            return "BtnLFM";
        case View::Direct:
            return "BtnDIRECT";
        case View::Map:
            return "BtnREG";
    }
    return "";
}

struct Transition {
    View from;
    View to;
    std::vector<RecordedMessage> messages;
};

std::ostream& operator<<(std::ostream& os, const Transition& t) {
    return os << t.from << " -> " << t.to;
}

class TransitionTest : public WindowTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(TransitionTest, LeadsToTheLayoutWithItsMessages) {
    const Transition& t = GetParam();
    if (t.from != View::Fixed) click(buttonFor(t.from));  // fixed frequency is where the window opens
    messages.messages.clear();
    click(buttonFor(t.to));
    EXPECT_EQ(messages.messages, t.messages);
    expectLayout(window, t.to);
    EXPECT_TRUE(board.calls().empty());  // a mode switch alone sends nothing
}

const std::vector<RecordedMessage> kNone;
INSTANTIATE_TEST_SUITE_P(
    EveryFromStateAndButton, TransitionTest,
    ::testing::Values(
        Transition{View::Fixed, View::Fixed, kNone}, Transition{View::Fixed, View::Lfm, kNone},
        Transition{View::Fixed, View::Direct, {kDirectInstructions}},
        Transition{View::Fixed, View::Map, kNone}, Transition{View::Lfm, View::Fixed, kNone},
        Transition{View::Lfm, View::Lfm, kNone}, Transition{View::Lfm, View::Direct, {kDirectInstructions}},
        Transition{View::Lfm, View::Map, kNone}, Transition{View::Direct, View::Fixed, {kJumperWarning}},
        Transition{View::Direct, View::Lfm, {kJumperWarning}},
        Transition{View::Direct, View::Direct, {kDirectInstructions}},
        Transition{View::Direct, View::Map, {kJumperWarning}}, Transition{View::Map, View::Fixed, kNone},
        Transition{View::Map, View::Lfm, kNone}, Transition{View::Map, View::Direct, {kDirectInstructions}},
        Transition{View::Map, View::Map, kNone}));

TEST_F(WindowTest, DirectInstructionsAreSevenLinesJoinedByCrLf) {
    EXPECT_EQ(kDirectInstructions.text,
              "Для работы в режиме DIRECT:\r\n"
              "1. Установите перемычки JMP1-5 в нижнее положение\r\n"
              "2. Нажмите кнопку 'ОК'\r\n"
              "3. Для внешнего управления отметьте опцию 'Внеш.'\r\n"
              "\r\n"
              "Для возврата в обычный режим установите перемычки JMP\r\n"
              "в верхнее положение и переключите режим");
    EXPECT_EQ(kJumperWarning.text,
              "Для работы в нормальном режиме установите перемычки JMP1-5 в верхнее положение");
}

// The jumper warning comes before anything changes: the DIRECT layout is still on screen while
// the user reads it. The DIRECT instructions come last, with the DIRECT layout already in view.
TEST_F(WindowTest, WarningsAreShownAgainstTheRightLayout) {
    struct Case {
        View before;
        View after;
        View seenDuringMessage;
    };
    const Case cases[] = {
        {View::Direct, View::Fixed, View::Direct}, {View::Direct, View::Lfm, View::Direct},
        {View::Direct, View::Map, View::Direct},   {View::Fixed, View::Direct, View::Direct},
        {View::Map, View::Direct, View::Direct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " -> " << c.after);
        click("BtnF1");
        click(buttonFor(c.before));
        int seen = 0;
        messages.onShow = [&](const std::string&) {
            ++seen;
            expectLayout(window, c.seenDuringMessage);
        };
        click(buttonFor(c.after));
        messages.onShow = nullptr;
        EXPECT_EQ(seen, 1);
        expectLayout(window, c.after);
    }
}

TEST_F(WindowTest, LeavingDirectKeepsTheLockedChoicesButFreesTheLists) {
    click("BtnDIRECT");
    click("BtnF1");
    EXPECT_EQ(listText("CBoxDSM"), "Целочисленный");
    EXPECT_EQ(listText("CBoxIcp"), "5 мА");
    EXPECT_EQ(listText("CBoxPDP"), "-");
    EXPECT_EQ(listText("CBoxOUT"), "Сигнал захвата (Lock)");
    // "PDP" and "Бит 6 делителя частоты" only labelled the locked lists; they never became items.
    EXPECT_EQ(window.list("CBoxPDP")->count(), 2);
    EXPECT_EQ(window.list("CBoxOUT")->count(), 7);
    EXPECT_EQ(window.list("CBoxPDP")->findText("PDP"), -1);
}

TEST_F(WindowTest, ListChoicesOutsideDirectSurviveFixedAndLfmSwitches) {
    window.setListText("CBoxDSM", "Дробный - SDM1");
    window.setListText("CBoxIcp", "1,25 мА");
    window.setListText("CBoxPDP", "+");
    click("BtnLFM");
    click("BtnF1");
    EXPECT_EQ(listText("CBoxDSM"), "Дробный - SDM1");
    EXPECT_EQ(listText("CBoxIcp"), "1,25 мА");
    EXPECT_EQ(listText("CBoxPDP"), "-");  // the mode switch puts the polarity back
}

// A layout switch moves controls; it never touches what they hold.
TEST_F(WindowTest, ContentsSurviveEveryLayout) {
    click("BtnLFM");
    window.textBox("TxtDev")->setText("12,5");
    window.textBox("TxtStep")->setText("250");
    window.setListText("CBoxDir", "Вниз по частоте");
    window.textBox("TxtFout")->setText("3700");
    click("BtnREG");
    window.textBox("TxtR0A1")->setText("B");
    window.checkBox("CBoxReg03")->setChecked(false);
    for (const char* b : {"BtnF1", "BtnDIRECT", "BtnLFM", "BtnREG", "BtnF1"}) click(b);

    EXPECT_EQ(text("TxtDev"), "12,5");
    EXPECT_EQ(text("TxtStep"), "250");
    EXPECT_EQ(text("TxtTime"), "50");
    EXPECT_EQ(listText("CBoxDir"), "Вниз по частоте");
    EXPECT_EQ(text("TxtFout"), "3700");
    EXPECT_EQ(text("TxtR0A1"), "B");
    EXPECT_FALSE(window.checkBox("CBoxReg03")->isChecked());
    EXPECT_TRUE(window.checkBox("CBoxReg05")->isChecked());
    expectLayout(window, View::Fixed);
}

TEST_F(WindowTest, RegisterMapFillsThePanelsPlace) {
    click("BtnREG");
    // x 3480 to 5655 twips: from the check boxes to the right edge of the third byte column.
    int leftmost = window.width(), rightmost = 0;
    for (const Moving& m : mapColumns()) {
        const QRect g = window.control(m.name)->geometry();
        leftmost = std::min(leftmost, g.left());
        rightmost = std::max(rightmost, g.left() + g.width());
        EXPECT_TRUE(inView(m.name)) << m.name;
    }
    EXPECT_EQ(leftmost, pixels(3480));
    EXPECT_EQ(rightmost, pixels(5655));
    for (const Moving& m : kMainPanel) EXPECT_FALSE(inView(m.name)) << m.name;
    EXPECT_EQ(window.control("TxtFout")->x(), 767);  // 11500 twips, the one Left that is not whole pixels
}

}  // namespace
}  // namespace apptest
