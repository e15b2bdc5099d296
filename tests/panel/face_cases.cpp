#include "face_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/cli/cli.h"
#include "chip/register_words.h"
#include "ops/request.h"
#include "panel/control_table.h"

namespace facecases {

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

void perform(const Action& action, FaceDriver& face) {
    switch (action.step) {
        case Step::Click:
            face.click(action.control);
            return;
        case Step::Type:
            face.type(action.control, action.text);
            return;
        case Step::Tick:
            face.tick(action.control, action.checked);
            return;
        case Step::Choose: {
            const auto& table = panel::controlTable();
            const auto row = std::find_if(table.begin(), table.end(), [&](const panel::ControlRow& r) {
                return r.name == action.control;
            });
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

void perform(const std::vector<Action>& actions, FaceDriver& face) {
    for (const Action& a : actions) perform(a, face);
}

namespace {

/// One input of a "Записать данные" row: the window gets `window` typed or chosen, pll-ctl gets
/// `cli` (the same text unless a row says otherwise, e.g. a list item by its position).
struct Input {
    std::string key;
    std::string window;
    std::string cli;
};

std::vector<Action> modeActions(const std::string& mode) {
    if (mode == "lfm") return {click("BtnLFM")};
    if (mode == "direct") return {click("BtnDIRECT")};
    return {};
}

/// A "Записать данные" row: the mode button, the texts, the press; and the same as options.
FaceCase writeRow(std::string name, const std::string& mode, std::vector<Input> inputs,
                  Ending ending = Ending::Sent) {
    FaceCase row{std::move(name), modeActions(mode), {}, {"write", "--mode", mode}, ending};
    for (Input& in : inputs) {
        const ops::InputKey* key = ops::findInputKey(in.key);
        const std::string control = key ? std::string(key->control) : in.key;
        row.request.push_back(key && key->kind == ops::InputKind::Number ? type(control, in.window)
                                                                         : choose(control, in.window));
        row.cli.push_back("--" + in.key);
        row.cli.push_back(in.cli.empty() ? in.window : in.cli);
    }
    row.request.push_back(click("BtnSave"));
    return row;
}

FaceCase withShown(FaceCase row, std::vector<Shown> shown) {
    row.shown = std::move(shown);
    return row;
}

std::string rowName(std::uint8_t address) {
    return ops::registerName(address).substr(1);  // "R0A" -> "0A"
}

/// "Записать профиль": the map's rows as given, every other row unticked.
FaceCase writeRegsRow(std::string name, const std::string& profile, const std::string& trig,
                      const std::vector<std::pair<std::string, std::string>>& rows) {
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

FaceCase withRaw(FaceCase row) {
    row.cli.push_back("--raw");
    return row;
}

FaceCase readRow(std::string name, const std::string& profile, const std::string& trig,
                 std::vector<Shown> shown = {}) {
    FaceCase row{std::move(name),
                 {click("BtnREG")},
                 {choose("CBoxREG", "Профиль " + profile), choose("CBoxTrig", trig), click("BtnRdProf")},
                 {"read", profile, "--trig", trig}};
    row.shown = std::move(shown);
    return row;
}

std::vector<FaceCase> buildCases() {
    const std::string notFound = "Устройство не найдено.";
    std::vector<FaceCase> r = {
        writeRow("FixedInitialTexts", "fixed", {}),
        writeRow("FixedDecimalComma", "fixed", {{"fout", "2450,7", ""}}),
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
        writeRow("LfmInitialTexts", "lfm", {}),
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
        writeRow("DirectInitialTexts", "direct", {}),
        withShown(writeRow("DirectBitEight", "direct", {{"fpd", "10", ""}}),
                  {{"TxtFpd", "12,5", "12.5"}, {"TxtFout", "3600"}}),
        writeRow("DirectRoundsTheOutput", "direct", {{"fout", "3610.0", ""}}),
        writeRow("RefusedZeroFpd", "fixed", {{"fpd", "0,0", ""}}, Ending::Refused),
        writeRow("RefusedNBeyondSixteenBits", "fixed", {{"fout", "99999999", ""}}, Ending::Refused),
        writeRow("RefusedZeroStep", "lfm", {{"step", "0.0", ""}}, Ending::Refused),
        writeRow("RefusedDirectBeyondThePins", "direct", {{"fpd", "50", ""}, {"fout", "30000", ""}},
                 Ending::Refused),
        // The map sends R09 and an R07 of another profile; pll-ctl does so only with --raw.
        withRaw(writeRegsRow("MapRowsWithOwnR07AndR09", "05", "Запуск от МК",
                             {{"R00", "000002"}, {"R07", "714001"}, {"R08", "844680"}, {"R09", "914000"}})),
        withRaw(writeRegsRow("MapRowsRedirectedByR07", "03", "Внешний запуск",
                             {{"R02", "200090"}, {"R07", "77C000"}})),
        writeRegsRow("MapNothingTicked", "31", "Внешний запуск", {}),
        // The simulated board answers a read with what it holds: the chip's defaults, never written here.
        readRow("ReadProfile31", "31", "Внешний запуск",
                {{"TxtR081", "84"}, {"TxtR082", "46"}, {"TxtR083", "80"}}),
        readRow("ReadProfile00", "00", "Запуск от МК"),
        {"ActivateByItem", {}, {choose("CBoxActP", "05"), click("BtnAct")}, {"activate", "05"}},
        {"ActivateByPosition", {}, {choose("CBoxActP", "31"), click("BtnAct")}, {"activate", "31"}},
        {"PowerOff",
         {},
         {click("BtnPWR")},
         {"power", "off"},
         Ending::Sent,
         -1,
         {{"BtnPWR", "Включить питание микросхемы ФАПЧ"}}},
        {"ExternalControlOn", {click("BtnDIRECT")}, {tick("CBoxExtDIRECT", true)}, {"external", "on"}},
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
    return r;
}

}  // namespace

const std::vector<FaceCase>& faceCases() {
    static const std::vector<FaceCase> cases = buildCases();
    return cases;
}

std::vector<Run> runsInBothSeparators() {
    std::vector<Run> out;
    for (const FaceCase& row : faceCases()) {
        for (char separator : {',', '.'}) out.push_back({&row, separator});
    }
    return out;
}

std::string runName(const Run& run) {
    return run.row->name + (run.separator == ',' ? "_comma" : "_point");
}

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

std::vector<boardlink::UsbOp> opsOf(const boardlink::SimulatedBoard& board) {
    std::vector<boardlink::UsbOp> out;
    for (const auto& c : board.calls()) out.push_back(c.op);
    return out;
}

namespace {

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

void expectSameAsCli(const FaceCase& row, const FaceResult& face) {
    boardlink::SimulatedBoard cliBoard;
    prepareBoard(row, cliBoard);
    std::ostringstream out, err;
    cli::Environment env{out, err, false, &cliBoard};
    std::vector<std::string> args = {"--simulate"};
    args.insert(args.end(), row.cli.begin(), row.cli.end());
    const int code = cli::run(args, env);

    EXPECT_EQ(code, exitCodeOf(row.ending)) << out.str() << err.str();
    EXPECT_EQ(cliBoard.packets(), face.packets);
    EXPECT_EQ(opsOf(cliBoard), face.ops);
    if (row.ending == Ending::Dropped) {
        EXPECT_EQ(face.packets.size(), static_cast<std::size_t>(row.goneAtPacket));
    } else {
        EXPECT_EQ(face.packets.empty(), row.ending != Ending::Sent);
    }
    // A refusal or a failure is said in both, and nothing else is said in either.
    if (!row.messages.empty()) {
        EXPECT_EQ(face.messages, row.messages);
    } else {
        EXPECT_EQ(face.messages.size(), row.ending == Ending::Sent ? 0u : 1u);
    }
    EXPECT_EQ(err.str().empty(), row.ending == Ending::Sent) << err.str();

    for (const Shown& s : row.shown) {
        const auto got = std::find_if(face.shown.begin(), face.shown.end(),
                                      [&](const auto& f) { return f.first == s.control; });
        ASSERT_NE(got, face.shown.end()) << s.control;
        EXPECT_EQ(got->second, s.expected(face.decimalSeparator)) << s.control;
    }
}

}  // namespace facecases
