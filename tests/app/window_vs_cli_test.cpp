// The same request through the window's handlers and through pll-ctl must reach the board as the
// same packets, byte for byte, in the same library calls. Each row drives the real widgets on one
// simulated board and cli::run (what the pll-ctl program runs) on another, then compares them.
#include <functional>
#include <sstream>

#include "app/cli/cli.h"
#include "ops/request.h"
#include "window_fixture.h"

namespace apptest {
namespace {

/// One input of a "Записать данные" row: the window gets `window` typed or chosen, pll-ctl gets
/// `cli` (the same text unless a row says otherwise, e.g. a list item by its position).
struct Input {
    std::string key;
    std::string window;
    std::string cli;
};

/// What a row's window side may touch. `press` marks where the request starts: the mode buttons'
/// own messages and connection brackets before it are not part of the comparison.
struct Side {
    FrmMain& window;
    boardlink::SimulatedBoard& board;
    WatchingMessageSink& messages;
    void startRequest() {
        board.clearCalls();
        messages.messages.clear();
    }
    void press(std::string_view button) {
        startRequest();
        window.button(button)->click();
    }
};

struct Row {
    std::string name;
    std::function<void(Side&)> window;
    std::vector<std::string> cli;  ///< arguments after --simulate
    bool refused = false;
};

void enterMode(Side& t, std::string_view button) {
    t.window.button(button)->click();
}

/// A "Записать данные" row: the mode button, the texts, the press; and the same as options.
Row writeRow(std::string name, std::string_view mode, std::vector<Input> inputs, bool refused = false) {
    std::vector<std::string> cli = {"write", "--mode", std::string(mode)};
    for (Input& in : inputs) {
        if (in.cli.empty()) in.cli = in.window;
        cli.push_back("--" + in.key);
        cli.push_back(in.cli);
    }
    auto window = [mode = std::string(mode), inputs](Side& t) {
        if (mode == "lfm") enterMode(t, "BtnLFM");
        if (mode == "direct") enterMode(t, "BtnDIRECT");
        for (const Input& in : inputs) {
            const ops::InputKey* key = ops::findInputKey(in.key);
            ASSERT_NE(key, nullptr) << in.key;
            if (key->kind == ops::InputKind::Number) {
                t.window.textBox(key->control)->setText(QString::fromUtf8(in.window.c_str()));
            } else {
                t.window.setListText(key->control, in.window);
            }
        }
        t.press("BtnSave");
    };
    return {std::move(name), window, cli, refused};
}

/// "Записать профиль": the map's rows as given, every other row unticked.
Row writeRegsRow(std::string name, const std::string& profile, const std::string& trig,
                 std::vector<std::pair<std::string, std::string>> rows) {
    std::vector<std::string> cli = {"write-regs", profile, "--trig", trig};
    for (const auto& [reg, word] : rows) cli.push_back(reg + "=" + word);
    auto window = [profile, trig, rows](Side& t) {
        enterMode(t, "BtnREG");
        t.window.setListText("CBoxREG", "Профиль " + profile);
        t.window.setListText("CBoxTrig", trig);
        for (const chip::RegisterInfo& reg : chip::kRegisters) {
            const std::string nn = ops::registerName(reg.address).substr(1);
            const auto given =
                std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == "R" + nn; });
            t.window.checkBox("CBoxReg" + nn)->setChecked(given != rows.end());
            if (given == rows.end()) continue;
            for (int b = 0; b < 3; ++b) {
                t.window.textBox("TxtR" + nn + std::to_string(b + 1))
                    ->setText(QString::fromStdString(given->second.substr(2 * b, 2)));
            }
        }
        t.press("BtnWrProf");
    };
    return {std::move(name), window, cli};
}

Row readRow(std::string name, const std::string& profile, const std::string& trig) {
    auto window = [profile, trig](Side& t) {
        enterMode(t, "BtnREG");
        t.window.setListText("CBoxREG", "Профиль " + profile);
        t.window.setListText("CBoxTrig", trig);
        t.press("BtnRdProf");
    };
    return {std::move(name), window, {"read", profile, "--trig", trig}};
}

std::vector<Row> rows() {
    std::vector<Row> r = {
        writeRow("FixedInitialTexts", "fixed", {}),
        writeRow("FixedDecimalComma", "fixed", {{"fout", "2450,7", ""}}),
        writeRow("FixedDecimalPoint", "fixed",
                 {{"fref", "100", ""}, {"fpd", "12.5", ""}, {"fout", "2450.7", ""}}),
        writeRow("FixedTextTheWindowCleans", "fixed", {{"fout", "3 600,5 МГц", ""}, {"fpd", "", ""}}),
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
        writeRow("DirectInitialTexts", "direct", {}),
        writeRow("DirectBitEight", "direct", {{"fpd", "10", ""}}),
        writeRow("DirectRoundsTheOutput", "direct", {{"fout", "3610.0", ""}}),
        writeRow("RefusedZeroFpd", "fixed", {{"fpd", "0,0", ""}}, true),
        writeRow("RefusedNBeyondSixteenBits", "fixed", {{"fout", "99999999", ""}}, true),
        writeRow("RefusedZeroStep", "lfm", {{"step", "0.0", ""}}, true),
        writeRow("RefusedDirectBeyondThePins", "direct", {{"fpd", "50", ""}, {"fout", "30000", ""}}, true),
        writeRegsRow("MapRowsWithOwnR07AndR09", "05", "Запуск от МК",
                     {{"R00", "000002"}, {"R07", "714001"}, {"R08", "844680"}, {"R09", "914000"}}),
        writeRegsRow("MapRowsRedirectedByR07", "03", "Внешний запуск",
                     {{"R02", "200090"}, {"R07", "77C000"}}),
        writeRegsRow("MapNothingTicked", "31", "Внешний запуск", {}),
        readRow("ReadProfile31", "31", "Внешний запуск"),
        readRow("ReadProfile00", "00", "Запуск от МК"),
        {"ActivateByItem",
         [](Side& t) {
             t.window.setListText("CBoxActP", "05");
             t.press("BtnAct");
         },
         {"activate", "05"}},
        {"ActivateByPosition",
         [](Side& t) {
             t.window.setListText("CBoxActP", "31");
             t.press("BtnAct");
         },
         {"activate", "31"}},
        {"PowerOff", [](Side& t) { t.press("BtnPWR"); }, {"power", "off"}},
        {"ExternalControlOn",
         [](Side& t) {
             enterMode(t, "BtnDIRECT");
             t.startRequest();
             t.window.checkBox("CBoxExtDIRECT")->setChecked(true);
         },
         {"external", "on"}},
    };
    return r;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class WindowVersusCli : public WindowTest, public ::testing::WithParamInterface<Row> {};

std::vector<UsbOp> opsOf(const boardlink::SimulatedBoard& b) {
    std::vector<UsbOp> out;
    for (const auto& c : b.calls()) out.push_back(c.op);
    return out;
}

TEST_P(WindowVersusCli, SamePacketsInTheSameCalls) {
    const Row& row = GetParam();
    messages.onShow = nullptr;
    Side side{window, board, messages};
    row.window(side);

    boardlink::SimulatedBoard cliBoard;
    std::ostringstream out, err;
    cli::Environment env{out, err, false, {}, &cliBoard};
    std::vector<std::string> args = {"--simulate"};
    args.insert(args.end(), row.cli.begin(), row.cli.end());
    const int code = cli::run(args, env);

    EXPECT_EQ(code, row.refused ? cli::kExitRefused : cli::kExitDone) << out.str() << err.str();
    const auto windowPackets = board.packets();
    EXPECT_EQ(cliBoard.packets(), windowPackets);
    EXPECT_EQ(opsOf(cliBoard), opsOf(board));
    EXPECT_EQ(windowPackets.empty(), row.refused);
    // A refusal is said in both, and nothing else is said in either.
    EXPECT_EQ(messages.messages.size(), row.refused ? 1u : 0u);
    EXPECT_EQ(err.str().empty(), !row.refused) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Requests, WindowVersusCli, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace apptest
