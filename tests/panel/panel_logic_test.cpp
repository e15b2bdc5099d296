// The window's own rules, checked on its logic with no toolkit: what each layout leaves in reach of
// the keyboard, the rules a toolkit might or might not give (a handler on the program's own change of
// a mark, the keyboard leaving a control hidden under it, a box's limit on a paste), and what a face
// may send that the user could not mean (a click on a disabled button, a list with nothing chosen).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "headless_window.h"
#include "link/dynamic_usb_library.h"
#include "link/fault_lib/fault_boards.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "panel/window_messages.h"

namespace paneltest {
namespace {

using boardlink::UsbOp;

const char* const kMapRows[] = {"00", "02", "04", "06", "08", "0A", "0C", "01", "03", "05", "07", "09"};

/// Every control Tab stops at, once round from the first control of the order.
std::vector<std::string> tabCycle(panel::PanelLogic& logic) {
    std::vector<std::string> cycle;
    for (const std::string& name : panel::focusOrder()) {
        if (logic.reachable(name)) cycle.push_back(name);
    }
    return cycle;
}

struct LayoutCase {
    const char* name;
    std::vector<const char*> clicks;
    std::vector<std::string> reachable;  ///< in the designed order
};

std::vector<LayoutCase> layoutCases() {
    const std::vector<std::string> fixed = {"BtnF1",    "BtnLFM",  "BtnDIRECT", "BtnREG",     "CBoxActP",
                                            "CBoxRecP", "BtnSave", "TxtFref",   "CBoxExtREF", "TxtFpd",
                                            "TxtFout",  "CBoxDSM", "CBoxOUT",   "CBoxIcp",    "BtnPWR",
                                            "BtnExit",  "CBoxPDP", "BtnAct"};
    std::vector<std::string> lfm(fixed.begin(), fixed.end() - 2);
    lfm.insert(lfm.end(),
               {"TxtDev", "TxtStep", "TxtTime", "CBoxDir", "CBoxRepeat", "CBoxTrig", "CBoxPDP", "BtnAct"});
    std::vector<std::string> map = {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG", "BtnExit"};
    for (const std::string nn : kMapRows) {
        for (int b = 1; b <= 3; ++b) map.push_back("TxtR" + nn + std::to_string(b));
    }
    map.insert(map.end(), {"BtnWrProf", "BtnRdProf", "CBoxREG"});
    for (const std::string nn : kMapRows) map.push_back("CBoxReg" + nn);
    map.push_back("ChkAll");
    const std::vector<std::string> direct = {"BtnF1",   "BtnLFM",  "BtnDIRECT",  "BtnREG",
                                             "BtnSave", "TxtFref", "CBoxExtREF", "TxtFpd",
                                             "TxtFout", "BtnPWR",  "BtnExit",    "CBoxExtDIRECT"};
    return {
        {"fixed", {}, fixed},
        {"LFM", {"BtnLFM"}, lfm},
        {"DIRECT", {"BtnDIRECT"}, direct},
        {"map", {"BtnREG"}, map},
        {"fixed_after_map", {"BtnREG", "BtnF1"}, fixed},
        {"LFM_after_DIRECT", {"BtnDIRECT", "BtnLFM"}, lfm},
        {"DIRECT_after_map", {"BtnREG", "BtnDIRECT"}, direct},
    };
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, TheKeyboardReachesExactlyTheControlsInViewInTheDesignedOrder) {
    HeadlessWindow w;
    for (const char* c : GetParam().clicks) w.click(c);
    EXPECT_EQ(tabCycle(w.logic), GetParam().reachable);

    // Tab and Shift+Tab walk that cycle both ways, from wherever the keyboard is.
    const auto& cycle = GetParam().reachable;
    w.logic.focusEntered(cycle.front());
    for (std::size_t i = 1; i <= cycle.size(); ++i) {
        ASSERT_TRUE(w.logic.tab(true));
        EXPECT_EQ(w.logic.focused(), cycle[i % cycle.size()]);
    }
    ASSERT_TRUE(w.logic.tab(false));
    EXPECT_EQ(w.logic.focused(), cycle.back());
}

// What a screen reader meets in each layout: every control the keyboard reaches has a name, and a
// list's name is its label, not its text; nothing parked or hidden is exposed; exactly the mode in
// force is pressed in.
TEST_P(LayoutTest, ScreenReadersMeetNamedControlsOnlyInViewAndTheModeInForcePressedIn) {
    HeadlessWindow w;
    for (const char* c : GetParam().clicks) w.click(c);
    for (const std::string& name : GetParam().reachable) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(w.logic.exposed(name));
        const std::string spoken = w.logic.accessibleName(name);
        EXPECT_FALSE(spoken.empty());
        EXPECT_EQ(spoken.find("  "), std::string::npos);
        const auto row = std::find_if(panel::controlTable().begin(), panel::controlTable().end(),
                                      [&name](const panel::ControlRow& r) { return r.name == name; });
        if (row->kind == panel::Kind::List) {
            EXPECT_NE(spoken, w.logic.text(name));
        }
    }
    const std::string layout = GetParam().name;
    for (const panel::ControlRow& row : panel::controlTable()) {
        SCOPED_TRACE(row.name);
        const bool inView = w.logic.control(row.name).visible && w.logic.inSight(row.name);
        EXPECT_EQ(w.logic.exposed(row.name), inView);
        // Each parked panel is hidden from readers as a whole, labels too.
        const bool panelInView = row.panel == panel::Panel::Map    ? layout == "map"
                                 : row.panel == panel::Panel::Lfm  ? layout.rfind("LFM", 0) == 0
                                 : row.panel == panel::Panel::Main ? layout != "map"
                                                                   : inView;
        EXPECT_EQ(w.logic.exposed(row.name), panelInView);
    }

    const std::string_view active = w.logic.currentMode() == chip::Mode::Direct ? "BtnDIRECT"
                                    : w.logic.control("BtnREG").backColor == panel::ActiveButtonColor
                                        ? "BtnREG"
                                    : w.logic.currentMode() == chip::Mode::Lfm ? "BtnLFM"
                                                                               : "BtnF1";
    for (std::string_view b : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        EXPECT_TRUE(panel::PanelLogic::holdsState(b));
        EXPECT_EQ(w.logic.stateOn(b), b == active) << b;
    }
    EXPECT_FALSE(panel::PanelLogic::holdsState("BtnSave"));
    EXPECT_FALSE(w.logic.stateOn("BtnPWR"));
}

// The status line takes the strip below the frame: inside the client area, below every frame line,
// and clear of every control the layout shows, so it moves none and hides none.
TEST_P(LayoutTest, TheStatusLineCoversNoControlInView) {
    HeadlessWindow w;
    for (const char* c : GetParam().clicks) w.click(c);
    const panel::TwipsRect& s = panel::kStatusRect;
    EXPECT_GE(s.left, 0);
    EXPECT_LE(s.left + s.width, panel::kClientWidth);
    EXPECT_LE(s.top + s.height, panel::kClientHeight);
    for (const char* line : {"Line1", "Line2", "Line3", "Line4", "Line5"}) {
        const panel::LineState& l = w.logic.line(line);
        if (l.visible) {
            EXPECT_LT(std::max(l.y1, l.y2), s.top) << line;
        }
    }
    for (const panel::ControlRow& row : panel::controlTable()) {
        const panel::ControlState& c = w.logic.control(row.name);
        if (!c.visible || !w.logic.inSight(row.name)) continue;
        const bool apart = c.rect.left + c.rect.width <= s.left || s.left + s.width <= c.rect.left ||
                           c.rect.top + c.rect.height <= s.top || s.top + s.height <= c.rect.top;
        EXPECT_TRUE(apart) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, LayoutTest, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelLogicTest, ModeButtonsRecordTheModeInTheirColoursAndTheFaceHearsEachChange) {
    const struct {
        const char* click;
        chip::Mode mode;
    } cases[] = {{"BtnLFM", chip::Mode::Lfm},
                 {"BtnDIRECT", chip::Mode::Direct},
                 {"BtnF1", chip::Mode::Fixed},
                 {"BtnREG", chip::Mode::Fixed}};
    HeadlessWindow w;
    for (const auto& c : cases) {
        w.view.log.clear();
        w.click(c.click);
        EXPECT_EQ(w.logic.currentMode(), c.mode) << c.click;
        EXPECT_EQ(w.logic.control(c.click).backColor, panel::ActiveButtonColor) << c.click;
        const std::string told =
            "setBackColor " + std::string(c.click) + "=" + std::to_string(panel::ActiveButtonColor);
        EXPECT_NE(std::find(w.view.log.begin(), w.view.log.end(), told), w.view.log.end()) << c.click;
    }
}

/// The position of `text` among a list's items in the control table; -1 when it is none of them.
int itemIndex(std::string_view list, std::string_view text) {
    const auto& table = panel::controlTable();
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const panel::ControlRow& r) { return r.name == list; });
    const auto item = std::find(row->items.begin(), row->items.end(), text);
    return item == row->items.end() ? -1 : static_cast<int>(item - row->items.begin());
}

enum class View { Fixed, Lfm, Direct, Map };

const char* buttonFor(View v) {
    static const char* const kButtons[] = {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"};
    return kButtons[static_cast<int>(v)];
}

// Every mode button pressed from every layout: leaving DIRECT warns of the jumpers, entering it (again
// too) gives the instructions, and nothing else says anything or reaches the board.
TEST(PanelLogicTest, EveryTransitionShowsExactlyItsModeWarnings) {
    using boardlink::RecordedMessage;
    const RecordedMessage jumpers{std::string(panel::kJumperWarning), "ВНИМАНИЕ!"};
    const RecordedMessage instructions{std::string(panel::kDirectInstructions), "ВНИМАНИЕ!"};
    const struct {
        View from;
        View to;
        std::vector<RecordedMessage> messages;
    } cases[] = {
        {View::Fixed, View::Fixed, {}},
        {View::Fixed, View::Lfm, {}},
        {View::Fixed, View::Direct, {instructions}},
        {View::Fixed, View::Map, {}},
        {View::Lfm, View::Fixed, {}},
        {View::Lfm, View::Lfm, {}},
        {View::Lfm, View::Direct, {instructions}},
        {View::Lfm, View::Map, {}},
        {View::Direct, View::Fixed, {jumpers}},
        {View::Direct, View::Lfm, {jumpers}},
        {View::Direct, View::Direct, {instructions}},
        {View::Direct, View::Map, {jumpers}},
        {View::Map, View::Fixed, {}},
        {View::Map, View::Lfm, {}},
        {View::Map, View::Direct, {instructions}},
        {View::Map, View::Map, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(buttonFor(c.from)) + " -> " + buttonFor(c.to));
        HeadlessWindow w;
        w.click(buttonFor(c.from));
        w.messages.messages.clear();
        w.board.clearCalls();
        w.click(buttonFor(c.to));
        EXPECT_EQ(w.messages.messages, c.messages);
        EXPECT_TRUE(w.board.calls().empty());  // a mode switch alone sends nothing
    }
}

// The four option lists in every layout, after the user chose other items than the initial ones: DIRECT
// locks them on the texts the pins select (two of which are no items), fixed and LFM free them and put
// the polarity and OUT back, and the map leaves the parked panel as it was.
TEST(PanelLogicTest, EveryLayoutLeavesTheOptionListsTheirTextsAndLocks) {
    struct Lists {
        const char* dsm;
        const char* icp;
        const char* pdp;
        const char* out;
    };
    const Lists chosen{"Дробный - SDM1", "1,25 мА", "+", "Опорный сигнал Fог"};
    const Lists direct{"Целочисленный", "5 мА", "PDP", "Бит 6 делителя частоты"};
    const Lists freed{"Целочисленный", "5 мА", "-", "Сигнал захвата (Lock)"};
    const Lists reset{"Дробный - SDM1", "1,25 мА", "-", "Сигнал захвата (Lock)"};
    const struct {
        const char* name;
        std::vector<View> clicks;
        Lists lists;
        bool enabled;
    } cases[] = {
        {"fixed", {}, chosen, true},
        {"fixed_again", {View::Fixed}, reset, true},
        {"LFM", {View::Lfm}, reset, true},
        {"DIRECT", {View::Direct}, direct, false},
        {"map", {View::Map}, chosen, true},
        {"fixed_after_DIRECT", {View::Direct, View::Fixed}, freed, true},
        {"LFM_after_DIRECT", {View::Direct, View::Lfm}, freed, true},
        {"map_after_DIRECT", {View::Direct, View::Map}, direct, false},
        {"DIRECT_after_map", {View::Map, View::Direct}, direct, false},
        {"fixed_after_map", {View::Map, View::Fixed}, reset, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const struct {
            const char* list;
            const char* chosen;
            const char* expected;
        } lists[] = {{"CBoxDSM", chosen.dsm, c.lists.dsm},
                     {"CBoxIcp", chosen.icp, c.lists.icp},
                     {"CBoxPDP", chosen.pdp, c.lists.pdp},
                     {"CBoxOUT", chosen.out, c.lists.out}};
        HeadlessWindow w;
        for (const auto& l : lists) facecases::perform(facecases::choose(l.list, l.chosen), w);
        w.view.log.clear();
        for (View v : c.clicks) w.click(buttonFor(v));

        for (const auto& l : lists) {
            SCOPED_TRACE(l.list);
            const panel::ControlState& s = w.logic.control(l.list);
            EXPECT_EQ(s.text, l.expected);
            EXPECT_EQ(s.enabled, c.enabled);
            // The chosen item follows a text that is an item; a text that is none leaves the user's choice.
            const int item = itemIndex(l.list, s.text);
            EXPECT_EQ(s.selection, item >= 0 ? item : itemIndex(l.list, l.chosen));
            // The face hears every text the program put into the list, the last one last.
            if (s.text == l.chosen) continue;
            const std::string told = "setText " + std::string(l.list) + "=";
            const auto last = std::find_if(w.view.log.rbegin(), w.view.log.rend(),
                                           [&](const std::string& line) { return line.rfind(told, 0) == 0; });
            ASSERT_NE(last, w.view.log.rend());
            EXPECT_EQ(*last, told + s.text);
        }
    }
}

// Every list of the window with its items as the design gives them, in order, and through the logic: each
// item chosen by its position reads as that item, and a position past the last changes nothing.
TEST(PanelLogicTest, EveryListHoldsItsItemsAndEachIsChosenByItsPosition) {
    auto numbered = [](const std::string& prefix) {
        std::vector<std::string> items;
        for (int i = 0; i < 32; ++i) items.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
        return items;
    };
    const std::map<std::string, std::vector<std::string>> lists = {
        {"CBoxActP", numbered("")},
        {"CBoxRecP", numbered("")},
        {"CBoxREG", numbered("Профиль ")},
        {"CBoxDSM",
         {"Целочисленный", "Дробный - SDM1", "Дробный - SDM2", "Дробный - SDM3", "Дробный - SDM4",
          "Дробный - SDM5"}},
        {"CBoxIcp", {"0,625 мА", "1,25 мА", "2,5 мА", "3,75 мА", "5 мА"}},
        {"CBoxPDP", {"+", "-"}},
        {"CBoxOUT",
         {"Serial Data Out", "Сигнал Fвых/N", "Сигнал фаз. детектора", "Сигнал захвата (Lock)",
          "Опорный сигнал Fог", "Выход предделителя", "'Третье состояние'"}},
        {"CBoxDir", {"Вверх по частоте", "Вниз по частоте"}},
        {"CBoxRepeat", {"Повторять", "Однократный"}},
        {"CBoxTrig", {"Внешний запуск", "Запуск от МК"}},
    };
    std::vector<std::string> seen;
    for (const panel::ControlRow& row : panel::controlTable()) {
        if (row.kind != panel::Kind::List) continue;
        SCOPED_TRACE(row.name);
        seen.push_back(row.name);
        const auto expected = lists.find(row.name);
        ASSERT_NE(expected, lists.end());
        EXPECT_EQ(row.items, expected->second);

        HeadlessWindow w;
        const std::vector<std::string>& items = expected->second;
        // The initial text is an item, and the list starts with it chosen.
        const auto initial = std::find(items.begin(), items.end(), row.text);
        ASSERT_NE(initial, items.end());
        EXPECT_EQ(w.logic.control(row.name).selection, static_cast<int>(initial - items.begin()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            w.pick(row.name, static_cast<int>(i));
            EXPECT_EQ(w.logic.text(row.name), items[i]);
            EXPECT_EQ(w.logic.control(row.name).selection, static_cast<int>(i));
        }
        w.pick(row.name, static_cast<int>(items.size()));
        EXPECT_EQ(w.logic.text(row.name), items.back());
        EXPECT_EQ(w.logic.control(row.name).selection, static_cast<int>(items.size()) - 1);
    }
    EXPECT_EQ(seen.size(), lists.size());  // every list of the design is in the window
}

// Win32 runs no handler when the program sets a mark (BM_SETCHECK); Qt does. The logic runs it itself.
TEST(PanelLogicTest, TheProgramsOwnChangeOfAMarkRunsItsHandler) {
    HeadlessWindow w;
    w.click("BtnREG");
    w.tick("CBoxReg07", false);
    w.tick("ChkAll", false);
    for (const std::string nn : kMapRows) {
        // The write-profile row is the user's alone: ChkAll leaves it.
        EXPECT_FALSE(w.logic.control("CBoxReg" + nn).checked) << nn;
    }
    w.tick("CBoxReg07", true);
    w.view.log.clear();
    w.tick("ChkAll", true);
    for (const std::string nn : kMapRows) {
        const bool told = std::find(w.view.log.begin(), w.view.log.end(), "setChecked CBoxReg" + nn + "=1") !=
                          w.view.log.end();
        EXPECT_TRUE(w.logic.control("CBoxReg" + nn).checked) << nn;
        EXPECT_EQ(told, nn != "07") << nn;  // 07 was ticked already: no change to pass on
    }

    // DIRECT mode entered again with "Внеш." ticked clears it, and its cleared path talks to the
    // board (an open and a close) and frees the profile lists.
    w.click("BtnDIRECT");
    w.tick("CBoxExtDIRECT", true);
    EXPECT_FALSE(w.logic.control("CBoxRecP").enabled);
    w.click("BtnF1");
    w.board.clearCalls();
    w.click("BtnDIRECT");
    EXPECT_FALSE(w.logic.control("CBoxExtDIRECT").checked);
    EXPECT_EQ(facecases::opsOf(w.board).front(), UsbOp::GetNumDevices);
    EXPECT_EQ(facecases::opsOf(w.board).back(), UsbOp::Close);
    EXPECT_TRUE(w.board.packets().empty());
    // The cleared path frees both profile lists, and DIRECT mode's own steps leave them so.
    EXPECT_TRUE(w.logic.control("CBoxRecP").enabled);
    EXPECT_TRUE(w.logic.control("CBoxActP").enabled);
    EXPECT_FALSE(w.logic.control("BtnAct").enabled);
}

TEST(PanelLogicTest, ExternalControlLocksTheWriteControlsAndClearingItLeavesPowerLocked) {
    const char* const locked[] = {"CBoxActP", "CBoxRecP", "BtnSave", "BtnPWR", "TxtFpd"};
    HeadlessWindow w;
    w.click("BtnDIRECT");
    w.tick("CBoxExtDIRECT", true);
    EXPECT_TRUE(w.board.externalControl());
    for (const char* name : locked) EXPECT_FALSE(w.logic.control(name).enabled) << name;
    w.tick("CBoxExtDIRECT", false);
    for (const char* name : locked) {
        // BtnPWR stays locked until a mode button frees it.
        EXPECT_EQ(w.logic.control(name).enabled, std::string_view(name) != "BtnPWR") << name;
    }
    w.click("BtnDIRECT");
    EXPECT_TRUE(w.logic.control("BtnPWR").enabled);
}

TEST(PanelLogicTest, PowerCaptionAndColourAreTheOnlyRecordOfThePower) {
    HeadlessWindow w;
    w.click("BtnPWR");
    EXPECT_FALSE(w.board.powered());
    EXPECT_EQ(w.logic.text("BtnPWR"), panel::kPowerOnCaption);
    EXPECT_EQ(w.logic.control("BtnPWR").backColor, panel::kPowerOffColor);
    w.click("BtnPWR");
    EXPECT_TRUE(w.board.powered());
    EXPECT_EQ(w.logic.text("BtnPWR"), panel::kPowerOffCaption);
    EXPECT_EQ(w.logic.control("BtnPWR").backColor, panel::kButtonFace);
}

TEST(PanelLogicTest, BoxesAndListsAreNamedByTheirLabelsAsTheyReadNow) {
    HeadlessWindow w;
    const std::pair<const char*, const char*> names[] = {
        {"CBoxActP", "Активный профиль"},
        {"CBoxRecP", "Запись в профиль"},
        {"TxtFout", "Значение частоты выходного сигнала, МГц"},
        {"CBoxPDP", "Полярность ЧФД"},
        {"CBoxDir", "Направление ЛЧМ"},
        {"TxtR021", "Reg02, байт 1"},
        {"TxtR0A3", "Reg0A, байт 3"},
        {"CBoxReg09", "Reg09"},
        {"BtnF1", "Генерация сигнала фиксированной частоты"},
        {"CBoxExtREF", "Внешний генератор Fоп"},
    };
    for (const auto& [name, spoken] : names) EXPECT_EQ(w.logic.accessibleName(name), spoken) << name;
    // The two profile lists both read "00": their names tell them apart.
    EXPECT_EQ(w.logic.text("CBoxActP"), w.logic.text("CBoxRecP"));
    // LFM mode renames the output frequency's label, and the box's name follows.
    w.click("BtnLFM");
    EXPECT_EQ(w.logic.accessibleName("TxtFout"), "Начальная частота ЛЧМ-сигнала, МГц");
    w.click("BtnDIRECT");
    EXPECT_NE(w.logic.accessibleDescription("Image1").find("PWDn"), std::string::npos);
}

TEST(PanelLogicTest, ThePowerStateIsExposedAsPressedInAndInWords) {
    HeadlessWindow w;
    EXPECT_FALSE(w.logic.stateOn("BtnPWR"));
    EXPECT_EQ(w.logic.accessibleDescription("BtnPWR"), panel::kPowerOnState);
    w.click("BtnPWR");
    EXPECT_TRUE(w.logic.stateOn("BtnPWR"));
    EXPECT_EQ(w.logic.accessibleDescription("BtnPWR"), panel::kPowerOffState);
}

// Return and keypad Enter press the button under the keyboard, of every kind (a coloured mode or
// command button, a plain one, one that only the map view shows); on anything else they are the
// control's own and send nothing.
TEST(PanelLogicTest, ReturnPressesTheFocusedButtonOfEveryKindAndNothingElse) {
    const struct {
        const char* layout;  ///< the button clicked first for the layout, or null
        const char* focus;
        bool pressed;
        std::function<bool(HeadlessWindow&)> done;
    } cases[] = {
        {nullptr, "BtnLFM", true, [](HeadlessWindow& w) { return w.logic.currentMode() == chip::Mode::Lfm; }},
        {nullptr, "BtnPWR", true, [](HeadlessWindow& w) { return !w.board.powered(); }},
        {nullptr, "BtnSave", true, [](HeadlessWindow& w) { return !w.board.packets().empty(); }},
        {nullptr, "BtnAct", true, [](HeadlessWindow& w) { return !w.board.packets().empty(); }},
        {"BtnREG", "BtnWrProf", true, [](HeadlessWindow& w) { return !w.board.packets().empty(); }},
        {"BtnREG", "BtnRdProf", true, [](HeadlessWindow& w) { return !w.board.packets().empty(); }},
        {nullptr, "TxtFout", false, [](HeadlessWindow& w) { return w.board.packets().empty(); }},
        {nullptr, "CBoxDSM", false, [](HeadlessWindow& w) { return w.board.packets().empty(); }},
        {nullptr, "CBoxExtREF", false,
         [](HeadlessWindow& w) {
             return w.board.packets().empty() && w.logic.control("CBoxExtREF").checked;
         }},
        // A locked button is never pressed, whatever a face reports of the keyboard.
        {"BtnDIRECT", "BtnAct", false, [](HeadlessWindow& w) { return w.board.packets().empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        HeadlessWindow w;
        if (c.layout) w.click(c.layout);
        w.logic.focusEntered(c.focus);
        w.board.clearCalls();
        // A key held down repeats: the repeats press nothing, yet they are the button's all the same.
        EXPECT_EQ(w.logic.returnPressed(true), c.pressed);
        EXPECT_TRUE(w.board.packets().empty());
        EXPECT_EQ(w.logic.returnPressed(), c.pressed);
        EXPECT_TRUE(c.done(w));
    }
}

// What a face may pass on that no user could mean: nothing happens, nothing is sent, nothing breaks.
TEST(PanelLogicTest, ImpossibleEventsChangeNothing) {
    HeadlessWindow w;
    w.click("BtnDIRECT");
    w.messages.messages.clear();
    w.board.clearCalls();
    w.view.log.clear();

    w.click("BtnAct");                        // disabled in DIRECT mode
    w.pick("CBoxActP", -1);                   // a list with nothing chosen
    w.pick("CBoxDSM", 6);                     // past its last item
    w.tick("CBoxExtREF", true);               // already ticked: no change, no handler
    w.type("LblFout", "written to a label");  // labels take no typing

    EXPECT_TRUE(w.board.calls().empty());
    EXPECT_TRUE(w.messages.messages.empty());
    EXPECT_TRUE(w.view.log.empty());
    EXPECT_EQ(w.logic.text("CBoxActP"), "00");
    EXPECT_EQ(w.logic.text("CBoxDSM"), panel::kDirectDsmText);
    EXPECT_EQ(w.logic.text("LblFout"), "Значение частоты выходного сигнала, МГц");
}

TEST(PanelLogicTest, UserChangesAreKeptAndNotEchoedToTheFace) {
    HeadlessWindow w;
    w.type("TxtFout", "2450,7");
    w.type("CBoxOUT", "'0'");
    w.pick("CBoxIcp", 0);
    w.tick("CBoxExtREF", false);  // runs its handler, which writes TxtFref back: that the face must hear
    EXPECT_EQ(w.logic.text("TxtFout"), "2450,7");
    EXPECT_EQ(w.logic.text("CBoxOUT"), "'0'");
    EXPECT_EQ(w.logic.control("CBoxOUT").selection, 3);  // typing leaves the chosen item
    EXPECT_EQ(w.logic.text("CBoxIcp"), "0,625 мА");
    EXPECT_EQ(w.logic.control("CBoxIcp").selection, 0);
    EXPECT_EQ(w.view.log, (std::vector<std::string>{"setText TxtFref=50"}));
}

TEST(PanelLogicTest, AMapByteBoxKeepsItsTwoCharactersOfAnyPaste) {
    const struct {
        std::string pasted;
        std::string kept;
    } cases[] = {
        {std::string(10000, '7'), "77"},
        {"ЖЖЖ", "ЖЖ"},  // characters, not bytes: a cut never splits a letter
        {"A", "A"},
        {"", ""},
    };
    HeadlessWindow w;
    w.click("BtnREG");
    for (const auto& c : cases) {
        w.type("TxtR081", c.pasted);
        EXPECT_EQ(w.logic.text("TxtR081"), c.kept);
    }
}

// A face lets a row's first box take six characters, for a word copied from a register list: six hex
// digits fill the row's three boxes, anything else is cut to the box's two and the face shows the cut.
TEST(PanelLogicTest, ASixDigitWordPastedIntoARowsFirstBoxFillsTheRow) {
    const struct {
        const char* box;
        const char* pasted;
        std::array<const char*, 3> row;  ///< TxtR0A1..3 afterwards
    } cases[] = {
        {"TxtR0A1", "12ab3F", {"12", "ab", "3F"}},
        {"TxtR0A1", "12ab3G", {"12", "FF", "38"}},  // not a word: the first box keeps two characters
        {"TxtR0A1", "12ab3", {"12", "FF", "38"}},   // five digits are no word either
        {"TxtR0A1", "12 ab 3F", {"12", "FF", "38"}},
        {"TxtR0A2", "12ab3F", {"A0", "12", "38"}},  // only the first box takes a word
    };
    for (const auto& c : cases) {
        HeadlessWindow w;
        w.click("BtnREG");
        w.view.log.clear();
        w.type(c.box, c.pasted);
        for (int b = 0; b < 3; ++b) {
            const std::string box = "TxtR0A" + std::to_string(b + 1);
            EXPECT_EQ(w.logic.text(box), c.row[static_cast<std::size_t>(b)]) << c.box << " " << c.pasted;
        }
        // The face still shows what was pasted until the logic tells it otherwise.
        EXPECT_FALSE(w.view.log.empty()) << c.box << " " << c.pasted;
        for (const std::string& change : w.view.log) {
            const std::string box = change.substr(8, 7);
            EXPECT_EQ(change, "setText " + box + "=" + w.logic.text(box));
        }
    }
}

// A missing USB library is said once per press: the loader's reason and what it means, not again as
// "Устройство не найдено." in a second box. A later press meets the absent board as usual.
TEST(PanelLogicTest, AMissingUsbLibraryGivesOneMessageForThePress) {
    boardlink::RecordingMessageSink boxes;
    panel::WindowMessages messages(boxes);
    boardlink::DynamicUsbLibrary usb("pll-test-no-such-usb-library",
                                     [&](const boardlink::LoadFailure& f) { messages.libraryFailed(f); });
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link(usb, messages, programEnd);
    panel::PanelLogic logic(link, messages);

    logic.click("BtnSave");
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(
        boxes.messages[0].text.find("Не удалось загрузить библиотеку USB «pll-test-no-such-usb-library»"), 0u)
        << boxes.messages[0].text;
    EXPECT_NE(boxes.messages[0].text.find("Устройство будет считаться отсутствующим."), std::string::npos);

    logic.click("BtnPWR");
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[1].text, boardlink::kMsgDeviceNotFound);
    EXPECT_EQ(logic.status(), boardlink::kMsgDeviceNotFound);
    EXPECT_EQ(logic.text("BtnPWR"), panel::kPowerOffCaption);
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

// A window on a bench of boards: its title names the board chosen, and the status line the board each
// press went to; a press never reaches another board.
TEST(PanelLogicTest, AWindowOnABenchNamesItsBoardInTheTitleAndTheStatusLine) {
    struct Case {
        const char* serial;
        std::string title;
        std::string status;  ///< after "Отключить питание"
        std::vector<std::string> written;
    };
    const std::string caption = boardlink::kAppTitle;
    const Case cases[] = {
        {"", caption, "Питание выключено (плата «A1»)", {"A1"}},
        {"C3", caption + " — C3", "Питание выключено (плата «C3»)", {"C3"}},
        {"Z9", caption + " — Z9", "Плата «Z9» не найдена; подключены: A1, B2, C3.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        faultusb::FaultBoards healthy("boards=A1:B2:C3", true);
        boardlink::RecordingMessageSink boxes;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link(healthy, boxes, programEnd, c.serial);
        panel::PanelLogic logic(link, boxes);
        EXPECT_EQ(logic.windowTitle(), c.title);
        logic.click("BtnPWR");
        EXPECT_EQ(logic.status(), c.status);
        std::vector<std::string> written;
        for (const std::string& l : healthy.lines())
            if (l.rfind("Write @", 0) == 0) written.push_back(l.substr(7, 2));
        EXPECT_EQ(written, c.written);
    }
    // One board: the status line as it always was.
    boardlink::SimulatedBoard one;
    boardlink::RecordingMessageSink boxes;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link(one, boxes, programEnd);
    panel::PanelLogic logic(link, boxes);
    logic.click("BtnPWR");
    EXPECT_EQ(logic.status(), "Питание выключено");
    EXPECT_EQ(logic.windowTitle(), caption);
}

TEST(PanelLogicTest, AHugePasteIntoANumberIsRefusedAndSendsNothing) {
    HeadlessWindow w;
    w.type("TxtFout", std::string(10000, '9'));
    w.click("BtnSave");
    EXPECT_TRUE(w.board.packets().empty());
    EXPECT_EQ(w.messages.messages.size(), 1u);
}

// Qt moves the keyboard off a control it hides or disables; Win32 leaves it there, where typing
// would change a box the user cannot see. The logic moves it first, and tells the face before the
// control goes.
TEST(PanelLogicTest, TheKeyboardLeavesAControlHiddenOrDisabledUnderIt) {
    const struct {
        const char* enter;
        const char* focus;
        const char* leave;
        const char* next;
    } cases[] = {
        {"BtnREG", "BtnRdProf", "BtnLFM", "BtnF1"},     // hidden by LFM mode
        {"BtnF1", "CBoxActP", "BtnDIRECT", "BtnSave"},  // disabled by DIRECT mode
        {"BtnLFM", "TxtDev", "BtnF1", "CBoxPDP"},       // parked by fixed mode
        {"BtnF1", "TxtFout", "BtnREG", "BtnExit"},      // parked by the map
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        HeadlessWindow w;
        w.click(c.enter);
        w.logic.focusEntered(c.focus);
        w.view.log.clear();
        w.click(c.leave);
        EXPECT_EQ(w.logic.focused(), c.next);
        EXPECT_TRUE(w.logic.reachable(w.logic.focused()));
        // The face hears where the keyboard goes before it hides or disables the control under it.
        const auto focusAt = std::find_if(w.view.log.begin(), w.view.log.end(), [](const std::string& line) {
            return line.rfind("setFocus ", 0) == 0;
        });
        ASSERT_NE(focusAt, w.view.log.end());
        const auto goneAt = std::find_if(w.view.log.begin(), w.view.log.end(), [&](const std::string& line) {
            return line == "setVisible " + std::string(c.focus) + "=0" ||
                   line == "setEnabled " + std::string(c.focus) + "=0";
        });
        if (goneAt != w.view.log.end()) {
            EXPECT_LT(focusAt, goneAt);
        }
    }
}

TEST(PanelLogicTest, UnloadClosesTheHandleAndEndsTheProgramOnce) {
    HeadlessWindow w;
    w.click("BtnExit");
    w.logic.Form_Unload();  // the window's close box after the button
    EXPECT_EQ(facecases::opsOf(w.board), std::vector<UsbOp>{UsbOp::Close});
    EXPECT_EQ(w.view.quits, 1);
    EXPECT_TRUE(w.programEnd.exitCodes.empty());
}

TEST(PanelLogicTest, AFatalUsbFailureSaysTheWindowClosesWhereTheProgramDoes) {
    // The window words the link's failures itself: a failed write or read tells that the program
    // closes, between what failed and what to do; a failed open only asks for a reconnect.
    const struct {
        const char* name;
        void (*fault)(boardlink::SimulatedBoard&);
        std::vector<const char*> clicks;
        const char* shown;
    } cases[] = {
        {"open",
         [](boardlink::SimulatedBoard& b) { b.setOpenStatus(0x11); },
         {"BtnSave"},
         "Ошибка при открытии устройства. Переподключите устройство и попробуйте снова."},
        {"write",
         [](boardlink::SimulatedBoard& b) { b.failWrite(2, 0, 15); },
         {"BtnSave"},
         "Ошибка записи в USB. Записано  15 из  16 байтов. Приложение закрывается. "
         "Отключите и включите заново питание устройства."},
        {"read",
         [](boardlink::SimulatedBoard& b) { b.failRead(0, 0x22, 0); },
         {"BtnREG", "BtnRdProf"},
         "Ошибка чтения USB. Прочитано  0 из  16 байтов. Приложение закрывается. "
         "Отключите и включите заново питание устройства."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessWindow w;
        c.fault(w.board);
        for (const char* button : c.clicks) w.click(button);
        ASSERT_EQ(w.messages.messages.size(), 1u);
        EXPECT_EQ(w.messages.messages[0].text, c.shown);
        EXPECT_EQ(w.programEnd.exitCodes, std::vector<int>{boardlink::kFatalUsbExitCode});
    }
}

}  // namespace
}  // namespace paneltest
