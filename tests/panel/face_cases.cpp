/*
 * Cases that drive each face of the control panel through scripted actions, paired with pll-ctl
 * arguments that must reach the board the same way. The Action builders make the steps, perform()
 * turns each step into calls on a FaceDriver, and ScriptedDialogs answers file dialogs,
 * confirmations and item choices from queues that perform fills just before the shortcut that
 * opens them. buildCases and buildFileCases make the tables, which are built once and handed out
 * as runs under a comma and a point decimal separator. Files live in one temporary folder per test
 * program; writeCaseFiles resets it for each file case. expectSameAsCli replays a case's arguments
 * on a simulated board and checks packets, library calls, messages, status and control texts
 * against what the face produced.
 */
#include "face_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/cli/cli.h"
#include "chip/register_words.h"
#include "ops/output_file.h"
#include "ops/request.h"
#include "panel/control_table.h"

namespace facecases {

// The builders fill Action's members by position, in the order perform reads them: step, control,
// text, checked, notches; whatever a builder leaves out stays at its default.
Action click(std::string button) {
    return {Step::Click, std::move(button)};
}
Action type(std::string box, std::string text) {
    return {Step::Type, std::move(box), std::move(text)};
}
Action choose(std::string list, std::string text) {
    return {Step::Choose, std::move(list), std::move(text)};
}
Action tick(std::string box, bool checked) {
    return {Step::Tick, std::move(box), {}, checked};
}
Action paste(std::string box, std::string text) {
    return {Step::Paste, std::move(box), std::move(text)};
}
Action focus(std::string control) {
    return {Step::Focus, std::move(control)};
}
Action wheel(std::string list, int notches) {
    return {Step::Wheel, std::move(list), {}, false, notches};
}

// An Open step names no control, since the dialog is reached by shortcut: text holds the file name
// and notches holds the position of the profile to pick when the dialog offers a list.
Action openFile(std::string name, int pick) {
    return {Step::Open, {}, std::move(name), false, pick};
}
// A Save step carries in checked the answer to give to the confirmation the save may ask.
Action saveFile(std::string name, bool replace) {
    return {Step::Save, {}, std::move(name), replace};
}

namespace {

// Hands out queued answers front first and removes each as it is used, so an answer is never given
// twice; an empty queue yields nullopt.
template <class T>
std::optional<T> next(std::vector<T>& answers) {
    if (answers.empty()) return std::nullopt;
    T first = answers.front();
    answers.erase(answers.begin());
    return first;
}

}  // namespace

// The request is recorded before answering so a test can check what the face asked for; the path
// comes from openPaths, which perform sets just before pressing Ctrl+O.
std::optional<std::string> ScriptedDialogs::askOpenPath(const panel::FileDialogRequest& request) {
    requests.push_back(request);
    return next(openPaths);
}

std::optional<std::string> ScriptedDialogs::askSavePath(const panel::FileDialogRequest& request) {
    requests.push_back(request);
    return next(savePaths);
}

// With no answer queued the question is declined (false), so an unexpected confirmation cannot go
// ahead.
bool ScriptedDialogs::confirm(const std::string& text, const std::string&) {
    questions.push_back(text);
    return next(answers).value_or(false);
}

// The offered items are recorded, and the pick is a position in items, taken from the picks queue
// that an Open step fills from its notches.
std::optional<int> ScriptedDialogs::chooseItem(const std::string&, const std::string&,
                                               const std::vector<std::string>& items) {
    lists.push_back(items);
    return next(picks);
}

// By default the press is only reported as a test failure and nothing is pressed, so an Open or
// Save step on a face that cannot press shortcuts fails loudly instead of passing silently.
void FaceDriver::shortcut(char letter) {
    ADD_FAILURE() << "this face cannot press Ctrl+" << letter << " in a test";
}

// Each step is one call on the face. Open and Save fill the dialog queues first because the
// dialogs opened by the shortcut take their answers from those queues.
void perform(const Action& action, FaceDriver& face) {
    switch (action.step) {
        case Step::Open:
        case Step::Save: {
            ScriptedDialogs* dialogs = face.dialogs();
            // ASSERT_NE returns from perform when it fails, so no shortcut is pressed without
            // dialogs to answer it.
            ASSERT_NE(dialogs, nullptr) << "this face cannot answer its file dialogs in a test";
            if (action.step == Step::Open) {
                // The file name becomes a full path in the run's folder; the position in notches
                // answers the profile list if the file holds several profiles.
                dialogs->openPaths = {fileIn(action.text)};
                dialogs->picks = {action.notches};
                face.shortcut('O');
            } else {
                dialogs->savePaths = {fileIn(action.text)};
                dialogs->answers = {action.checked};
                face.shortcut('S');
            }
            return;
        }
        case Step::Click:
            face.click(action.control);
            return;
        case Step::Type:
            face.type(action.control, action.text);
            return;
        case Step::Tick:
            face.tick(action.control, action.checked);
            return;
        case Step::Paste:
            face.paste(action.control, action.text);
            return;
        case Step::Focus:
            face.focus(action.control);
            return;
        case Step::Wheel:
            face.wheel(action.control, action.notches);
            return;
        // The list's items come from the control table. A text that is an item is picked by its
        // position, and any other text is typed into the list. For example, choose("CBoxTrig",
        // "внешний запуск") matches no item because the case differs, so it is typed, which is how
        // the refusal cases reach the face.
        case Step::Choose: {
            const auto& table = panel::controlTable();
            const auto row = std::find_if(table.begin(), table.end(), [&](const panel::ControlRow& r) {
                return r.name == action.control;
            });
            // The failure message names the control so that a misspelt name in a case shows
            // directly.
            ASSERT_NE(row, table.end()) << action.control;
            const auto item = std::find(row->items.begin(), row->items.end(), action.text);
            if (item == row->items.end()) {
                face.type(action.control, action.text);
            } else {
                face.pick(action.control, static_cast<int>(item - row->items.begin()));
            }
            return;
        }
    }
}

// Steps run in order. A fatal assertion inside one step returns only from that step's perform, so
// the loop goes on with the next step.
void perform(const std::vector<Action>& actions, FaceDriver& face) {
    for (const Action& a : actions) perform(a, face);
}

namespace {

/// One input of a "Записать данные" row: the window gets `window` typed or chosen, pll-ctl gets
/// `cli` (the same text unless a row says otherwise, e.g. a list item by its position).
struct Input {
    // An ops input key such as "fout" or "icp"; a key that ops does not know is used as the
    // control's name and as the option name as it stands.
    std::string key;
    // Text typed into the window; when cli is empty, the same text is passed to pll-ctl.
    std::string window;
    std::string cli;
};

// "fixed" gets no press, since the cases treat it as the mode the window starts in; the cli side
// still names it with --mode.
std::vector<Action> modeActions(const std::string& mode) {
    if (mode == "lfm") return {click("BtnLFM")};
    if (mode == "direct") return {click("BtnDIRECT")};
    return {};
}

/// A "Записать данные" row: the mode button, the texts, the press; and the same as options.
FaceCase writeRow(std::string name, const std::string& mode, std::vector<Input> inputs,
                  Ending ending = Ending::Sent) {
    // FaceCase takes name, before, request, cli and ending in that order, so the mode press goes
    // into before and the typed texts into request. Number keys are typed and every other key is
    // chosen. For example, {"icp", "2,5 мА", "2"} becomes choose(CBoxIcp, "2,5 мА") in the window
    // and "--icp 2" for pll-ctl.
    FaceCase row{std::move(name), modeActions(mode), {}, {"write", "--mode", mode}, ending};
    for (Input& in : inputs) {
        const ops::InputKey* key = ops::findInputKey(in.key);
        const std::string control = key ? std::string(key->control) : in.key;
        row.request.push_back(key && key->kind == ops::InputKind::Number ? type(control, in.window)
                                                                         : choose(control, in.window));
        row.cli.push_back("--" + in.key);
        row.cli.push_back(in.cli.empty() ? in.window : in.cli);
    }
    // The press must stay the last action of the request, because savedRow splits a row at its
    // last action.
    row.request.push_back(click("BtnSave"));
    return row;
}

// The list replaces any shown texts the row already had.
FaceCase withShown(FaceCase row, std::vector<Shown> shown) {
    row.shown = std::move(shown);
    return row;
}

// The two hex digits name a row's controls, as in "CBoxReg0A" and "TxtR0A1".
std::string rowName(std::uint8_t address) {
    return ops::registerName(address).substr(1);  // "R0A" -> "0A"
}

/// "Записать профиль": the map's rows as given, every other row unticked.
FaceCase writeRegsRow(std::string name, const std::string& profile, const std::string& trig,
                      const std::vector<std::pair<std::string, std::string>>& rows) {
    // Every register row gets a tick step, ticked exactly when the map names it, so no row's
    // earlier state leaks into the press. A ticked word of six hex digits is typed two digits per
    // box: {"R07", "714001"} gives TxtR071 "71", TxtR072 "40" and TxtR073 "01", while pll-ctl gets
    // "R07=714001" after the profile and trigger.
    FaceCase row{std::move(name), {click("BtnREG")}, {}, {"write-regs", profile, "--trig", trig}};
    row.request = {choose("CBoxREG", "Профиль " + profile), choose("CBoxTrig", trig)};
    for (const auto& [reg, word] : rows) row.cli.push_back(reg + "=" + word);
    for (const chip::RegisterInfo& reg : chip::kRegisters) {
        const std::string nn = rowName(reg.address);
        const auto given =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == "R" + nn; });
        row.request.push_back(tick("CBoxReg" + nn, given != rows.end()));
        if (given == rows.end()) continue;
        for (int b = 0; b < 3; ++b) {
            row.request.push_back(type("TxtR" + nn + std::to_string(b + 1), given->second.substr(2 * b, 2)));
        }
    }
    row.request.push_back(click("BtnWrProf"));
    return row;
}

// The two texts are what the status line must read under a comma and under a point separator; the
// cases leave withPoint empty where the text has no decimal number.
FaceCase withStatus(FaceCase row, std::string withComma, std::string withPoint = {}) {
    row.status = {"status", std::move(withComma), std::move(withPoint)};
    return row;
}

// The message list is compared whole, so this one message must be the only thing the face says.
FaceCase withMessage(FaceCase row, std::string message) {
    row.messages = {std::move(message)};
    return row;
}

/// A list text that is no item of its list: the window refuses it, naming the list, as pll-ctl does.
FaceCase notAnItemRow(std::string name, const std::string& mode, const std::string& key,
                      const std::string& text, const std::string& label) {
    // The CLI gets the same text as the window, since the Input's cli part is empty, and both must
    // refuse it. The label is the list's caption as the message names it.
    return withMessage(writeRow(std::move(name), mode, {{key, text, ""}}, Ending::Refused),
                       "Значение «" + text + "» не из списка «" + label + "»: выберите один из его пунктов.");
}

/// "Записать профиль" to profile 05 with only row `nn` ticked and its boxes typed as given, from the first
/// (a single text longer than a box is pasted into the first box); pll-ctl gets the row's texts joined.
FaceCase mapBoxesRow(std::string name, const std::string& nn, const std::vector<std::string>& boxes,
                     Ending ending = Ending::Sent) {
    // Only row nn is ticked. Its boxes are set from box 1 onwards, and boxes beyond the given
    // count are not touched. pll-ctl gets the texts joined, so {"5", "00", "3C"} becomes
    // "R02=5003C", which must be refused just as the window refuses the short box. A single text
    // of more than two characters, such as "200090", is pasted rather than typed.
    FaceCase row{
        std::move(name), {click("BtnREG")}, {}, {"write-regs", "05", "--trig", "Запуск от МК"}, ending};
    row.request = {choose("CBoxREG", "Профиль 05"), choose("CBoxTrig", "Запуск от МК")};
    for (const chip::RegisterInfo& reg : chip::kRegisters) {
        row.request.push_back(tick("CBoxReg" + rowName(reg.address), rowName(reg.address) == nn));
    }
    std::string joined;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        const std::string box = "TxtR" + nn + std::to_string(b + 1);
        row.request.push_back(boxes.size() == 1 && boxes[b].size() > 2 ? paste(box, boxes[b])
                                                                       : type(box, boxes[b]));
        joined += boxes[b];
    }
    row.request.push_back(click("BtnWrProf"));
    row.cli.push_back("R" + nn + "=" + joined);
    return row;
}

// --raw goes after the register entries, at the end of the arguments.
FaceCase withRaw(FaceCase row) {
    row.cli.push_back("--raw");
    return row;
}

// The read's choices and press form the request; what the boxes must show afterwards is optional.
FaceCase readRow(std::string name, const std::string& profile, const std::string& trig,
                 std::vector<Shown> shown = {}, Ending ending = Ending::Sent) {
    FaceCase row{std::move(name),
                 {click("BtnREG")},
                 {choose("CBoxREG", "Профиль " + profile), choose("CBoxTrig", trig), click("BtnRdProf")},
                 {"read", profile, "--trig", trig},
                 ending};
    row.shown = std::move(shown);
    return row;
}

/// A read into a map whose every byte box holds a text no board byte has ("G1" .. "R3", one per box), so
/// that each box shows the board's word only if the read wrote it there; `words` are the words read, by
/// row, which the boxes must show afterwards.
FaceCase readOverOtherTexts(FaceCase row, const std::vector<std::pair<std::string, std::string>>& words) {
    // Letters from 'G' onwards are no hex digits, so no board byte can look like them. Each
    // register row takes the next letter, and its boxes get that letter followed by 1, 2 and 3.
    // These texts go into before, so they are in place before the read's own steps.
    char letter = 'G';
    for (const chip::RegisterInfo& reg : chip::kRegisters) {
        for (int b = 1; b <= 3; ++b) {
            row.before.push_back(type("TxtR" + rowName(reg.address) + std::to_string(b),
                                      std::string{letter, static_cast<char>('0' + b)}));
        }
        ++letter;
    }
    for (const auto& [nn, word] : words) {
        // Each word read is split two digits per box, from the first box.
        for (int b = 0; b < 3; ++b)
            row.shown.push_back({"TxtR" + nn + std::to_string(b + 1), word.substr(2 * b, 2)});
    }
    return row;
}

std::vector<FaceCase> buildCases() {
    // The message that both the window and pll-ctl must give when no board answers; the
    // BoardAbsent cases share it.
    const std::string notFound = "Устройство не найдено.";
    // Cases written with braces fill FaceCase by position: name, before, request, cli, ending,
    // goneAtPacket, shown, messages. goneAtPacket is -1 where nothing drops, since prepareBoard
    // and expectSameAsCli read it only for Ending::Dropped.
    std::vector<FaceCase> r = {
        writeRow("FixedInitialTexts", "fixed", {}),
        withStatus(writeRow("FixedDecimalComma", "fixed", {{"fout", "2450,7", ""}}),
                   "Профиль 00: записано 11 слов; частота 2450,700008 МГц (+7,6 Гц)",
                   "Профиль 00: записано 11 слов; частота 2450.700008 МГц (+7.6 Гц)"),
        writeRow("FixedDecimalPoint", "fixed",
                 {{"fref", "100", ""}, {"fpd", "12.5", ""}, {"fout", "2450.7", ""}}),
        // The window cleans what a person typed; pll-ctl takes only plain numbers, so it gets what the
        // window's cleaning makes of them (an empty Fpd box: the reference frequency).
        writeRow("FixedTextTheWindowCleans", "fixed",
                 {{"fout", "3 600,5 МГц", "3 600,5"}, {"fpd", "", "50"}}),
        // The texts written back are the user's locale's: the same press in either shows the same numbers.
        withShown(
            writeRow("FixedWrittenBack", "fixed",
                     {{"fref", "10", ""}, {"fpd", "3", ""}, {"fout", "3600,5", ""}}),
            {{"TxtFref", "10"}, {"TxtFpd", "3,33333333333333", "3.33333333333333"}, {"TxtFout", "3600,5"}}),
        writeRow("FixedListsByText", "fixed",
                 {{"dsm", "Целочисленный", ""},
                  {"icp", "0,625 мА", ""},
                  {"pdp", "+", ""},
                  {"out", "Опорный сигнал Fог", ""},
                  {"trig", "Внешний запуск", ""},
                  {"profile", "17", ""}}),
        writeRow("FixedListsByPosition", "fixed",
                 {{"dsm", "Дробный - SDM5", "5"},
                  {"icp", "2,5 мА", "2"},
                  {"pdp", "+", "0"},
                  {"out", "'Третье состояние'", "6"},
                  {"trig", "Внешний запуск", "0"},
                  {"profile", "07", "7"}}),
        writeRow("FixedTypedOnlyOutAndPointInTheCurrent", "fixed",
                 {{"out", "'0'", ""}, {"icp", "3,75 мА", "3.75 мА"}}),
        // The sweep the registers really give: the step word's step, whole PFD cycles per step.
        withStatus(
            writeRow("LfmInitialTexts", "lfm", {}),
            "Профиль 00: записано 11 слов; начальная частота 3600 МГц (точно); шаг 499,9952 кГц, 20 шагов "
            "по 2,48 мкс, проход 49,6 мкс",
            "Профиль 00: записано 11 слов; начальная частота 3600 МГц (точно); шаг 499.9952 кГц, 20 шагов "
            "по 2.48 мкс, проход 49.6 мкс"),
        writeRow("LfmPulledIntoRange", "lfm",
                 {{"dev", "3000", ""},
                  {"step", "500,5", ""},
                  {"time", "2000", ""},
                  {"repeat", "Однократный", "1"},
                  {"dir", "Вниз по частоте", ""},
                  {"trig", "Внешний запуск", ""},
                  {"profile", "31", ""}}),
        writeRow("LfmStepCapped", "lfm", {{"step", "30000", ""}, {"fout", "1825", ""}}),
        withShown(writeRow("LfmWrittenBack", "lfm", {{"step", "30000", ""}}),
                  {{"TxtStep", "25000"}, {"TxtDev", "10"}, {"TxtTime", "4,08", "4.08"}}),
        withStatus(writeRow("DirectInitialTexts", "direct", {}),
                   "Выводы DIRECT: делитель ОГ 2, делитель N 144; частота 3600 МГц (точно)"),
        withShown(writeRow("DirectBitEight", "direct", {{"fpd", "10", ""}}),
                  {{"TxtFpd", "12,5", "12.5"}, {"TxtFout", "3600"}}),
        writeRow("DirectRoundsTheOutput", "direct", {{"fout", "3610.0", ""}}),
        writeRow("RefusedZeroFpd", "fixed", {{"fpd", "0,0", ""}}, Ending::Refused),
        writeRow("RefusedNBeyondSixteenBits", "fixed", {{"fout", "99999999", ""}}, Ending::Refused),
        writeRow("RefusedZeroStep", "lfm", {{"step", "0.0", ""}}, Ending::Refused),
        writeRow("RefusedDirectBeyondThePins", "direct", {{"fpd", "50", ""}, {"fout", "30000", ""}},
                 Ending::Refused),
        // A list text that is no item would reach the chip as the field's code 0: refused, as pll-ctl
        // refuses it. The items match exactly as the lists write them.
        notAnItemRow("RefusedCurrentInLatinLetters", "fixed", "icp", "5 mA", "Ток накачки"),
        notAnItemRow("RefusedCurrentWithoutTheBlank", "fixed", "icp", "5мА", "Ток накачки"),
        notAnItemRow("RefusedCurrentWithATrailingBlank", "fixed", "icp", "5 мА ", "Ток накачки"),
        notAnItemRow("RefusedModeWithATrailingBlank", "fixed", "dsm", "Дробный - SDM3 ", "Режим работы ФАПЧ"),
        notAnItemRow("RefusedModeInLowerCase", "lfm", "dsm", "дробный - sdm3", "Режим работы ФАПЧ"),
        notAnItemRow("RefusedPolarityWithALeadingBlank", "fixed", "pdp", " -", "Полярность ЧФД"),
        notAnItemRow("RefusedPolarityAsAMinusSign", "fixed", "pdp", "−", "Полярность ЧФД"),
        notAnItemRow("RefusedOutByAWordOfIt", "fixed", "out", "Lock", "Функция вывода OUT"),
        notAnItemRow("RefusedTriggerInLowerCase", "fixed", "trig", "внешний запуск", "Запуск ЛЧМ"),
        notAnItemRow("RefusedRepeatInLowerCase", "lfm", "repeat", "повторять", "Повтор ЛЧМ"),
        notAnItemRow("RefusedDirectionCut", "lfm", "dir", "Вверх", "Направление ЛЧМ"),
        // The map sends R09 and an R07 of another profile; pll-ctl does so only with --raw.
        withStatus(withRaw(writeRegsRow(
                       "MapRowsWithOwnR07AndR09", "05", "Запуск от МК",
                       {{"R00", "000002"}, {"R07", "714001"}, {"R08", "844680"}, {"R09", "914000"}})),
                   "Записано в профиль 05 (строка Reg07); работает профиль 05 (строка Reg09)"),
        // Three profiles in one press: the list's, R07's (where the words go) and R09's (what runs).
        withStatus(withRaw(writeRegsRow("MapRowsWithR07AndR09OfOtherProfiles", "05", "Запуск от МК",
                                        {{"R02", "200090"}, {"R07", "730000"}, {"R09", "950000"}})),
                   "Записано в профиль 12 (строка Reg07); работает профиль 20 (строка Reg09)"),
        withStatus(withRaw(writeRegsRow("MapRowsRedirectedByR07", "03", "Внешний запуск",
                                        {{"R02", "200090"}, {"R07", "77C000"}})),
                   "Записано в профиль 31 (строка Reg07)"),
        withStatus(writeRegsRow("MapNothingTicked", "31", "Внешний запуск", {}),
                   "Записано в профиль 31 (из списка)"),
        withMessage(
            mapBoxesRow("MapRefusedShortBox", "02", {"5", "00", "3C"}, Ending::Refused),
            "Строка Reg02: в каждом из трёх полей нужны две шестнадцатеричные цифры, а в них «5», «00», "
            "«3C»."),
        withMessage(
            mapBoxesRow("MapRefusedOneDigitAndTwoEmptyBoxes", "02", {"9", "", ""}, Ending::Refused),
            "Строка Reg02: в каждом из трёх полей нужны две шестнадцатеричные цифры, а в них «9», «», «»."),
        withMessage(
            mapBoxesRow("MapRefusedNonHexDigit", "02", {"2G", "00", "3C"}, Ending::Refused),
            "Строка Reg02: в каждом из трёх полей нужны две шестнадцатеричные цифры, а в них «2G», «00», "
            "«3C»."),
        withMessage(mapBoxesRow("MapRefusedAnotherRegistersWord", "02", {"50", "03", "C0"}, Ending::Refused),
                    "R02: слово 5003C0 начинается с адреса 05, а не 02."),
        withShown(mapBoxesRow("MapWordPastedIntoTheFirstBox", "02", {"200090"}),
                  {{"TxtR021", "20"}, {"TxtR022", "00"}, {"TxtR023", "90"}}),
        withMessage(
            readRow("MapReadRefusesATriggerThatIsNoItem", "05", "внешний запуск", {}, Ending::Refused),
            "Значение «внешний запуск» не из списка «Запуск ЛЧМ»: выберите один из его пунктов."),
        // The simulated board answers a read with what it holds: the chip's defaults, never written here.
        withStatus(readRow("ReadProfile31", "31", "Внешний запуск",
                           {{"TxtR081", "84"}, {"TxtR082", "46"}, {"TxtR083", "80"}}),
                   "Считан профиль 31; теперь работает профиль 31"),
        readRow("ReadProfile00", "00", "Запуск от МК"),
        // Every box of every row held another text: each shows the word read, none keeps what it held.
        withStatus(readOverOtherTexts(readRow("ReadProfile31OverOtherTexts", "31", "Внешний запуск"),
                                      {{"00", "000001"},
                                       {"01", "100000"},
                                       {"02", "20003C"},
                                       {"03", "300000"},
                                       {"04", "400000"},
                                       {"05", "500000"},
                                       {"06", "60FFFF"},
                                       {"07", "77C001"},
                                       {"08", "844680"},
                                       {"09", "97C000"},
                                       {"0A", "A0FF38"},
                                       {"0C", "C00015"}}),
                   "Считан профиль 31; теперь работает профиль 31"),
        withStatus({"ActivateByItem", {}, {choose("CBoxActP", "05"), click("BtnAct")}, {"activate", "05"}},
                   "Работает профиль 05"),
        {"ActivateByPosition", {}, {choose("CBoxActP", "31"), click("BtnAct")}, {"activate", "31"}},
        // The wheel chooses only in the list that holds the keyboard: a turn over another one, to scroll
        // or without looking, leaves what the next press sends.
        {"WheelOverAListWithoutTheKeyboardChoosesNothing",
         {},
         {wheel("CBoxActP", -1), click("BtnAct")},
         {"activate", "00"}},
        {"WheelOverListsWhileTypingChangesNoInput",
         {},
         {focus("TxtFout"), wheel("CBoxRecP", -2), wheel("CBoxDSM", -1), wheel("CBoxIcp", 1),
          click("BtnSave")},
         {"write", "--mode", "fixed"}},
        {"WheelOverTheListWithTheKeyboardChoosesTheNextItem",
         {},
         {focus("CBoxActP"), wheel("CBoxActP", -1), click("BtnAct")},
         {"activate", "01"}},
        {"WheelStopsAtTheListsEnds",
         {},
         {choose("CBoxActP", "30"), focus("CBoxActP"), wheel("CBoxActP", -3), click("BtnAct")},
         {"activate", "31"}},
        withStatus({"PowerOff",
                    {},
                    {click("BtnPWR")},
                    {"power", "off"},
                    Ending::Sent,
                    -1,
                    {{"BtnPWR", "Включить питание микросхемы ФАПЧ"}}},
                   "Питание выключено"),
        withStatus({"PowerOnAgain",
                    {click("BtnPWR")},
                    {click("BtnPWR")},
                    {"power", "on"},
                    Ending::Sent,
                    -1,
                    {{"BtnPWR", "Отключить питание микросхемы ФАПЧ"}}},
                   "Питание включено"),
        // With no board the caption stays: it is the only record of the chip's power.
        {"PowerAbsentKeepsTheCaption",
         {},
         {click("BtnPWR")},
         {"power", "off"},
         Ending::BoardAbsent,
         -1,
         {{"BtnPWR", "Отключить питание микросхемы ФАПЧ"}},
         {notFound}},
        withStatus(
            {"ExternalControlOn", {click("BtnDIRECT")}, {tick("CBoxExtDIRECT", true)}, {"external", "on"}},
            "Плата передана внешнему управлению DIRECT"),
        // The board unplugged before the press, and unplugged part-way through it.
        {"AbsentWriteData",
         {},
         {click("BtnSave")},
         {"write", "--mode", "fixed"},
         Ending::BoardAbsent,
         -1,
         {},
         {notFound}},
        {"AbsentActivate",
         {},
         {click("BtnAct")},
         {"activate", "00"},
         Ending::BoardAbsent,
         -1,
         {},
         {notFound}},
        {"DroppedWriteDataAtTheFourthWord",
         {},
         {click("BtnSave")},
         {"write", "--mode", "fixed"},
         Ending::Dropped,
         3,
         {},
         {"Плата отключилась во время записи: отправлено 3 из 11 слов. Профиль 00 записан не полностью."}},
    };
    // Returned by value, then kept in faceCases' static copy for the rest of the program.
    return r;
}

/// A profile file of the given entries, as pll-ctl reads it.
std::string profileFile(const std::string& entries) {
    // The entries are spliced in as they stand, so a caller that wants several profiles joins them
    // with ", " first, as the two-profile file cases do.
    return R"({"format": "pll5712-profiles", "version": 1, "profiles": [)" + entries + "]}\n";
}

// "{dir}/" is left as a marker that cliPackets replaces with the run's folder, whose name is
// random and only made on first use.
std::vector<std::string> applyOf(const std::string& file) {
    return {"apply", "{dir}/" + file};
}

/// A row's state saved into `file`, then the row's own press; pll-ctl applies the file.
FileCase savedRow(std::string name, const FaceCase& row, const std::string& file) {
    // Everything up to the row's press (its before steps and all of its request but the last
    // action) becomes the setup, ending with a save into file; the request is the press alone. The
    // press's packets must then equal those of pll-ctl applying the saved file. This relies on the
    // press being the request's last action, as writeRow and writeRegsRow make it.
    FileCase c{std::move(name), {}, row.before, {row.request.back()}, applyOf(file)};
    c.before.insert(c.before.end(), row.request.begin(), row.request.end() - 1);
    c.before.push_back(saveFile(file));
    return c;
}

std::vector<FileCase> buildFileCases() {
    // fixedPlan is a whole file, while lfmPlan and words are single entries that the cases wrap or
    // join into files of their own.
    const std::string fixedPlan =
        profileFile(R"({"profile": 4, "plan": {"fout": "2450,7", "dsm": 1, "out": "'0'", "pdp": "+"}})");
    const std::string lfmPlan = R"({"profile": 2, "plan": {"mode": "lfm", "fref": "100", "step": 30000, )"
                                R"("trig": "Внешний запуск", "dir": "Вниз по частоте"}})";
    const std::string words =
        R"({"profile": 5, "registers": {"R08": "844680", "R00": "000003", "R07": "714001"}})";
    // FileCase fills by position: name, files written before the run, before, request, cli,
    // expected shown texts. The two-file cases open two.json and pick one of its profiles, then
    // compare with pll-ctl applying one.json, which holds only the words entry, so the pick must
    // have loaded exactly that profile.
    return {
        // What the window's cleaning makes of a person's texts goes into the file, so pll-ctl sends it.
        savedRow("SaveFixedCleanedTexts",
                 writeRow("", "fixed", {{"fout", "3 600,5 МГц", ""}, {"fpd", "", ""}, {"profile", "17", ""}}),
                 "fixed.json"),
        savedRow("SaveFixedLists",
                 writeRow("", "fixed",
                          {{"dsm", "Дробный - SDM5", ""},
                           {"icp", "2,5 мА", ""},
                           {"pdp", "+", ""},
                           {"out", "'0'", ""},
                           {"trig", "Внешний запуск", ""},
                           {"fref", "100", ""},
                           {"fpd", "12.5", ""}}),
                 "lists.json"),
        savedRow("SaveLfmPulledIntoRange",
                 writeRow("", "lfm",
                          {{"dev", "3000", ""},
                           {"step", "500,5", ""},
                           {"time", "2000", ""},
                           {"repeat", "Однократный", ""},
                           {"dir", "Вниз по частоте", ""},
                           {"profile", "31", ""}}),
                 "lfm.json"),
        savedRow("SaveMapRows",
                 writeRegsRow("", "03", "Внешний запуск",
                              {{"R02", "200090"}, {"R08", "844680"}, {"R0C", "C00015"}}),
                 "map.json"),
        savedRow("SaveMapRowsOtherTrigger", writeRegsRow("", "12", "Запуск от МК", {{"R00", "000003"}}),
                 "trigger.json"),
        savedRow("SaveMapNothingTicked", writeRegsRow("", "31", "Внешний запуск", {}), "nothing.json"),
        {"OpenFixedPlan",
         {{"plan.json", fixedPlan}},
         {openFile("plan.json")},
         {click("BtnSave")},
         applyOf("plan.json"),
         {{"TxtFout", "2450,7", "2450.7"}, {"CBoxRecP", "04"}, {"CBoxDSM", "Дробный - SDM1"}}},
        // The map's layout gives way to the plan's.
        {"OpenLfmPlanFromTheMap",
         {{"lfm.json", profileFile(lfmPlan)}},
         {click("BtnREG"), openFile("lfm.json")},
         {click("BtnSave")},
         applyOf("lfm.json"),
         {{"TxtFref", "100"}, {"CBoxRecP", "02"}}},
        {"OpenRegisterWords",
         {{"words.json", profileFile(words)}},
         {openFile("words.json")},
         {click("BtnWrProf")},
         applyOf("words.json"),
         {{"CBoxREG", "Профиль 05"}, {"TxtR081", "84"}, {"TxtR001", "00"}, {"TxtR003", "03"}}},
        // Several profiles: the one chosen, here the second of the file's order.
        {"OpenTheSecondOfTwo",
         {{"two.json", profileFile(lfmPlan + ", " + words)}, {"one.json", profileFile(words)}},
         {openFile("two.json", 1)},
         {click("BtnWrProf")},
         applyOf("one.json")},
        // «Запись в профиль» names the file's profile 05: it is offered first.
        {"OpenTheRecordProfileFirst",
         {{"two.json", profileFile(lfmPlan + ", " + words)}, {"one.json", profileFile(words)}},
         {choose("CBoxRecP", "05"), openFile("two.json", 0)},
         {click("BtnWrProf")},
         applyOf("one.json")},
        // Opened, saved elsewhere, pressed: the second file still sends what the first does.
        {"OpenThenSaveAgain",
         {{"plan.json", fixedPlan}},
         {openFile("plan.json"), saveFile("again.json")},
         {click("BtnSave")},
         applyOf("again.json")},
    };
}

}  // namespace

// Built on first call and kept for the rest of the program; Run stores pointers into this vector,
// which stay valid because it never changes.
const std::vector<FaceCase>& faceCases() {
    static const std::vector<FaceCase> cases = buildCases();
    return cases;
}

// Each case yields two runs, comma first and then point, so a table of n cases gives 2n runs.
std::vector<Run> runsInBothSeparators() {
    std::vector<Run> out;
    for (const FaceCase& row : faceCases()) {
        for (char separator : {',', '.'}) out.push_back({&row, separator});
    }
    return out;
}

// The suffix tells a case's two runs apart in test names.
std::string runName(const Run& run) {
    return run.row->name + (run.separator == ',' ? "_comma" : "_point");
}

// Built once, like faceCases, so that FileRun pointers stay valid.
const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = buildFileCases();
    return cases;
}

// As with runsInBothSeparators, each file case runs under both separators.
std::vector<FileRun> fileRunsInBothSeparators() {
    std::vector<FileRun> out;
    for (const FileCase& row : fileCases()) {
        for (char separator : {',', '.'}) out.push_back({&row, separator});
    }
    return out;
}

std::string runName(const FileRun& run) {
    return run.row->name + (run.separator == ',' ? "_comma" : "_point");
}

namespace {

/// The run's folder, removed when the test program ends.
struct Folder {
    // The name joins two random numbers, so that two test programs running at once are unlikely to
    // share a folder.
    std::filesystem::path path;
    Folder() {
        path = std::filesystem::temp_directory_path() /
               ("pll-face-files-" + std::to_string(std::random_device{}()) + std::to_string(std::rand()));
        std::filesystem::create_directories(path);
    }
    // Removal goes through an error_code so that a folder it cannot remove does not throw while
    // the program ends.
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Made on first use and destroyed at program end, which is what removes the folder.
Folder& folder() {
    static Folder f;
    return f;
}

}  // namespace

// Paths leave here as UTF-8 strings through the ops conversions that pll-ctl's arguments also go
// through.
std::string filesFolder() {
    return ops::pathToUtf8(folder().path);
}

// The name is joined onto the folder, so a name with a folder part lands inside that subfolder.
std::string fileIn(const std::string& name) {
    return ops::pathToUtf8(folder().path / ops::pathFromUtf8(name));
}

// The folder is emptied first so that a file left by an earlier case, such as a saved one, cannot
// satisfy a later case. Files are written in binary so that each text's bytes, line end included,
// arrive unchanged.
void writeCaseFiles(const FileCase& row) {
    for (const auto& entry : std::filesystem::directory_iterator(folder().path))
        std::filesystem::remove_all(entry.path());
    for (const auto& [name, text] : row.files) {
        std::ofstream out(folder().path / ops::pathFromUtf8(name), std::ios::binary);
        out << text;
    }
}

// pll-ctl runs with --simulate on a board of its own with call recording on. The test expects it
// to succeed, and the packets it sent are returned for comparison with the face's. File cases get
// no prepareBoard, so the board is always present.
std::vector<std::array<std::uint8_t, 16>> cliPackets(const FileCase& row) {
    boardlink::SimulatedBoard cliBoard{boardlink::CallRecord::On};
    std::ostringstream out, err;
    cli::Environment env{out, err, false, &cliBoard};
    std::vector<std::string> args = {"--simulate"};
    for (std::string arg : row.cli) {
        // A starts-with test: "{dir}/" is six characters, and the rest is the file name inside the
        // run's folder.
        if (arg.rfind("{dir}/", 0) == 0) arg = fileIn(arg.substr(6));
        args.push_back(arg);
    }
    EXPECT_EQ(cli::run(args, env), cli::kExitDone) << out.str() << err.str();
    return cliBoard.packets();
}

// The same preparation is applied to the board of the face and to that of pll-ctl, so both meet
// the same failure at the same call.
void prepareBoard(const FaceCase& row, boardlink::SimulatedBoard& board) {
    if (row.ending == Ending::BoardAbsent) board.setPresent(false);
    if (row.ending == Ending::Dropped) {
        // The open takes four library calls, each packet three (count, product string, write); the
        // board is back at once, and the rest of the press must still stay unsent.
        const std::size_t check = 4 + 3 * static_cast<std::size_t>(row.goneAtPacket);
        board.setPresenceAtCall(check, false);
        board.setPresenceAtCall(check + 1, true);
    }
}

// Only the operations are kept, so the face and pll-ctl must make the same library calls in the
// same order, not only send the same bytes.
std::vector<boardlink::UsbOp> opsOf(const boardlink::SimulatedBoard& board) {
    std::vector<boardlink::UsbOp> out;
    for (const auto& c : board.calls()) out.push_back(c.op);
    return out;
}

namespace {

// Each ending maps to the exit code pll-ctl must return for it; -1 comes back only for a value
// outside the four.
int exitCodeOf(Ending ending) {
    switch (ending) {
        case Ending::Sent:
            return cli::kExitDone;
        case Ending::Refused:
            return cli::kExitRefused;
        case Ending::BoardAbsent:
            return cli::kExitBoardAbsent;
        case Ending::Dropped:
            return cli::kExitBoardError;
    }
    return -1;
}

}  // namespace

// pll-ctl runs against a board prepared as the face's was, and the press must match it in exit
// code, packets and library calls. After that come what was said, the status line and the control
// texts. Face cases have no "{dir}/" arguments, so the arguments go in unchanged.
void expectSameAsCli(const FaceCase& row, const FaceResult& face) {
    boardlink::SimulatedBoard cliBoard{boardlink::CallRecord::On};
    prepareBoard(row, cliBoard);
    std::ostringstream out, err;
    cli::Environment env{out, err, false, &cliBoard};
    std::vector<std::string> args = {"--simulate"};
    args.insert(args.end(), row.cli.begin(), row.cli.end());
    const int code = cli::run(args, env);

    // pll-ctl's output is attached so that a failing code shows why it ended.
    EXPECT_EQ(code, exitCodeOf(row.ending)) << out.str() << err.str();
    EXPECT_EQ(cliBoard.packets(), face.packets);
    EXPECT_EQ(opsOf(cliBoard), face.ops);
    if (row.ending == Ending::Dropped) {
        // A dropped press must have sent exactly the packets before the drop, 3 in the case that
        // drops at the fourth word.
        EXPECT_EQ(face.packets.size(), static_cast<std::size_t>(row.goneAtPacket));
    } else {
        // Refused and absent presses send nothing, and a sent press sends at least one packet.
        EXPECT_EQ(face.packets.empty(), row.ending != Ending::Sent);
    }
    // A refusal or a failure is said in both, and nothing else is said in either.
    if (!row.messages.empty()) {
        EXPECT_EQ(face.messages, row.messages);
    } else {
        // With no messages given, a sent press says nothing and every other ending says exactly
        // one thing.
        EXPECT_EQ(face.messages.size(), row.ending == Ending::Sent ? 0u : 1u);
    }
    // pll-ctl writes to its error stream exactly when the press does not end Sent.
    EXPECT_EQ(err.str().empty(), row.ending == Ending::Sent) << err.str();

    // The status line says what the press did: the row's report, or what the user was last told.
    if (!row.status.withComma.empty()) {
        EXPECT_EQ(face.status, row.status.expected(face.decimalSeparator));
    } else if (row.ending != Ending::Sent) {
        // A fatal assertion here returns from expectSameAsCli, which skips the shown texts; back()
        // would be invalid on an empty list.
        ASSERT_FALSE(face.messages.empty());
        EXPECT_EQ(face.status, face.messages.back());
    } else {
        // A sent press with no report given must still leave some status text.
        EXPECT_FALSE(face.status.empty());
    }

    for (const Shown& s : row.shown) {
        const auto got = std::find_if(face.shown.begin(), face.shown.end(),
                                      [&](const auto& f) { return f.first == s.control; });
        // Stops at the first control the face did not report, naming it.
        ASSERT_NE(got, face.shown.end()) << s.control;
        // The expected text is chosen by the face's own separator, so both runs of a case are held
        // to their locale's numbers.
        EXPECT_EQ(got->second, s.expected(face.decimalSeparator)) << s.control;
    }
}

}  // namespace facecases
