// "Записать профиль" and "Считать профиль" against the simulated board.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "regmap/register_map.h"

namespace {

using boardlink::SimulatedBoard;
using Bytes4 = std::array<std::uint8_t, 4>;

/// The window's map, as plain data.
class FakeMap final : public regmap::MapView {
  public:
    FakeMap() {
        for (std::uint8_t a : regmap::kRowOrder) {
            rows[a] = regmap::initialRowTexts(a);
            ticked[a] = true;
        }
    }
    regmap::RowTexts rowTexts(std::uint8_t a) const override { return rows.at(a); }
    bool rowTicked(std::uint8_t a) const override { return ticked.at(a); }
    void setRowTexts(std::uint8_t a, const regmap::RowTexts& t) override { rows[a] = t; }
    std::string profileListText() const override { return profile; }
    std::string triggerText() const override { return trigger; }

    std::map<std::uint8_t, regmap::RowTexts> rows;
    std::map<std::uint8_t, bool> ticked;
    std::string profile = "Профиль 00";
    std::string trigger = "Запуск от МК";
};

struct ProfileOps : ::testing::Test {
    SimulatedBoard sim{boardlink::CallRecord::On};
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink board{sim, messages, programEnd};
    ops::Operations operations{board, messages};
    FakeMap map;

    std::vector<Bytes4> sentHeads() const {
        std::vector<Bytes4> out;
        for (const auto& p : sim.packets()) out.push_back({p[0], p[1], p[2], p[3]});
        return out;
    }
    std::size_t count(boardlink::UsbOp op) const {
        std::size_t n = 0;
        for (const auto& c : sim.calls()) n += c.op == op;
        return n;
    }
};

TEST_F(ProfileOps, WritesListWordThenTickedRowsInSendOrder) {
    map.profile = "Профиль 05";
    regmap::WriteProfile(map, operations);
    const std::vector<Bytes4> expected{
        {0x0F, 0x71, 0x40, 0x00}, {0x0F, 0x70, 0x00, 0x00}, {0x0F, 0x00, 0x00, 0x01},
        {0x0F, 0x20, 0x00, 0x3C}, {0x0F, 0x40, 0x00, 0x00}, {0x0F, 0x60, 0xFF, 0xFF},
        {0x0F, 0x84, 0x46, 0x80}, {0x0F, 0xA0, 0xFF, 0x38}, {0x0F, 0xC0, 0x00, 0x15},
        {0x0F, 0x10, 0x00, 0x00}, {0x0F, 0x30, 0x00, 0x00}, {0x0F, 0x50, 0x00, 0x00},
        {0x0F, 0x90, 0x00, 0x00}};
    EXPECT_EQ(sentHeads(), expected);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(count(boardlink::UsbOp::Open), 1u);
    EXPECT_EQ(count(boardlink::UsbOp::Close), 1u);
    EXPECT_FALSE(board.connectionOpen());
}

TEST_F(ProfileOps, TicksDecideWhichRowsGo) {
    map.ticked[0x7] = false;
    map.profile = "Профиль 31";
    map.trigger = "Внешний запуск";
    regmap::WriteProfile(map, operations);
    auto sent = sentHeads();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[0], (Bytes4{0x0F, 0x77, 0xC0, 0x01}));
    EXPECT_EQ(sent[1], (Bytes4{0x0F, 0x00, 0x00, 0x01}));  // row 00 follows: row 07 is not sent
    EXPECT_EQ(sim.word(31, 0x0), 0x000001u);               // and the words landed in profile 31

    sim.clearCalls();
    for (auto& [a, t] : map.ticked) t = false;
    map.trigger = "Запуск от МК";
    map.profile = "Профиль 00";
    regmap::WriteProfile(map, operations);
    EXPECT_EQ(sentHeads(), (std::vector<Bytes4>{{0x0F, 0x70, 0x00, 0x00}}));
}

// A trigger text that is none of the list's two items would quietly choose the microcontroller's
// trigger; both profile operations refuse it, naming the list, before the board is touched.
TEST_F(ProfileOps, TriggerTextThatIsNoItemIsRefusedByBothOperations) {
    for (const char* trigger : {"внешний запуск", "Внешний запуск ", "что-то своё", "0"}) {
        for (bool read : {false, true}) {
            sim.clearCalls();
            messages.messages.clear();
            map.trigger = trigger;
            const ops::Outcome outcome =
                read ? regmap::ReadProfile(map, operations) : regmap::WriteProfile(map, operations);
            EXPECT_EQ(outcome.status, ops::Status::Refused) << trigger;
            EXPECT_TRUE(sim.calls().empty()) << trigger;
            ASSERT_EQ(messages.messages.size(), 1u) << trigger;
            EXPECT_NE(messages.messages[0].text.find("«Запуск ЛЧМ»"), std::string::npos)
                << messages.messages[0].text;
        }
    }
}

// A ticked row goes out only as its register's own six hex digits, either case; a short box would
// shift the later digits into another register, so such a row is refused, naming it, and nothing of
// the press is sent.
TEST_F(ProfileOps, TickedRowMustHoldTwoHexDigitsInEachBoxOfItsOwnRegister) {
    struct Case {
        regmap::RowTexts texts;
        std::optional<Bytes4> sent;  ///< nullopt: refused
        const char* message = "";
    };
    const Case cases[] = {
        {{"20", "00", "3C"}, Bytes4{0x0F, 0x20, 0x00, 0x3C}},
        {{"2a", "ff", "38"}, Bytes4{0x0F, 0x2A, 0xFF, 0x38}},  // lower case
        {{"5", "00", "3C"},
         std::nullopt,
         "Строка Reg02: в каждом из трёх полей нужны две шестнадцатеричные цифры, а в них «5», «00», «3C»."},
        {{"9", "", ""}, std::nullopt, ""},
        {{"2G", "00", "00"}, std::nullopt, ""},
        {{"", "", ""}, std::nullopt, ""},
        {{"Ж1", "00", "34"}, std::nullopt, ""},
        {{" 2", "00", "3C"}, std::nullopt, ""},
        // Six good digits of another register's word: pll-ctl refuses it the same way.
        {{"50", "03", "C0"}, std::nullopt, "R02: слово 5003C0 начинается с адреса 05, а не 02."},
    };
    for (const auto& c : cases) {
        const std::string label = c.texts[0] + "|" + c.texts[1] + "|" + c.texts[2];
        sim.clearCalls();
        messages.messages.clear();
        for (auto& [a, t] : map.ticked) t = false;
        map.ticked[0x2] = true;
        map.rows[0x2] = c.texts;
        const ops::Outcome outcome = regmap::WriteProfile(map, operations);
        if (c.sent) {
            EXPECT_TRUE(outcome.ok()) << label;
            const auto sent = sentHeads();
            ASSERT_EQ(sent.size(), 2u) << label;
            EXPECT_EQ(sent[1], *c.sent) << label;
            continue;
        }
        EXPECT_EQ(outcome.status, ops::Status::Refused) << label;
        EXPECT_TRUE(sim.calls().empty()) << label;
        ASSERT_EQ(messages.messages.size(), 1u) << label;
        const std::string& said = messages.messages[0].text;
        if (*c.message) {
            EXPECT_EQ(said, c.message);
        } else {
            EXPECT_EQ(said.rfind("Строка Reg02: ", 0), 0u) << said;
        }
    }
    // An unticked row is not sent, so whatever it holds stands.
    sim.clearCalls();
    map.ticked[0x2] = false;
    map.rows[0x4] = {"4", "", "x"};
    map.ticked[0x4] = false;
    EXPECT_TRUE(regmap::WriteProfile(map, operations).ok());
    EXPECT_EQ(sentHeads().size(), 1u);
}

// The lenient reading of a joined row text stays for what the map reads back and shows; only a press
// refuses a row that it would misread.
TEST(HexWordBytes, JoinedTextSplitsIntoLenientHexPairs) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 3> bytes;
    };
    const Case cases[] = {
        {"5003C", {0x50, 0x03, 0xC0}},   // a short text leaves the last digit 0
        {"a0ff38", {0xA0, 0xFF, 0x38}},  // lower case
        {"G10000", {0x01, 0x00, 0x00}},  // a non-hex digit counts as 0
        {"", {0x00, 0x00, 0x00}},        // an empty row
        {"Ж1234", {0x01, 0x23, 0x40}},   // a Cyrillic letter is one character
    };
    for (const auto& c : cases) EXPECT_EQ(regmap::hexWordBytes(c.text), c.bytes) << c.text;
}

TEST(HexDigitValue, AcceptsBothCasesAndCountsTheRestAsZero) {
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"9", 9}, {"A", 10}, {"f", 15}, {"F", 15},
                                                 {"g", 0}, {"", 0},  {" ", 0},  {"Ж", 0}};
    for (auto [text, value] : cases) EXPECT_EQ(regmap::HexDigitValue(text), value) << text;
}

TEST_F(ProfileOps, ReadSelectsTheProfileThenReadsTwelveRegistersInAddressOrder) {
    struct Case {
        const char* profile;
        const char* trigger;
        Bytes4 writeWord, activeWord;
    };
    const Case cases[] = {
        {"Профиль 05", "Запуск от МК", {0x0F, 0x71, 0x40, 0x00}, {0x0F, 0x91, 0x40, 0x00}},
        {"Профиль 31", "Внешний запуск", {0x0F, 0x77, 0xC0, 0x01}, {0x0F, 0x97, 0xC0, 0x00}},
        {"Профиль 00", "Запуск от МК", {0x0F, 0x70, 0x00, 0x00}, {0x0F, 0x90, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        sim.clearCalls();
        map.profile = c.profile;
        map.trigger = c.trigger;
        regmap::ReadProfile(map, operations);
        const auto sent = sentHeads();
        ASSERT_EQ(sent.size(), 14u) << c.profile;
        EXPECT_EQ(sent[0], c.writeWord);
        EXPECT_EQ(sent[1], c.activeWord);
        const std::uint8_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xC};
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(sent[2 + i], (Bytes4{0x8F, 0xE0, 0x00, order[i]}));
        }
        // One bracket for the selection words, one per read-back.
        EXPECT_EQ(count(boardlink::UsbOp::Open), 13u);
        EXPECT_EQ(count(boardlink::UsbOp::Close), 13u);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ProfileOps, ReadOverwritesEveryRowWithTwoUpperCaseDigits) {
    map.rows[0x8] = {"z", "", "4"};
    map.ticked[0x8] = false;  // ticks play no part in reading
    map.profile = "Профиль 03";
    regmap::ReadProfile(map, operations);
    EXPECT_EQ(map.rows[0x8], (regmap::RowTexts{"84", "46", "80"}));
    EXPECT_EQ(map.rows[0xC], (regmap::RowTexts{"C0", "00", "15"}));
    EXPECT_EQ(map.rows[0x7], (regmap::RowTexts{"70", "C0", "00"}));  // the selection word just written
}

TEST_F(ProfileOps, WriteThenReadRoundTripsThroughTheProfile) {
    map.profile = "Профиль 12";
    map.ticked[0x7] = false;  // the list decides the profile
    map.ticked[0x9] = false;  // row 09 would change the active profile
    map.rows[0x2] = {"20", "01", "2C"};
    map.rows[0x4] = {"40", "AB", "CD"};
    map.rows[0x8] = {"87", "0E", "58"};
    const auto written = map.rows;
    regmap::WriteProfile(map, operations);

    for (std::uint8_t a : regmap::kRowOrder) map.rows[a] = {"", "", ""};
    regmap::ReadProfile(map, operations);
    for (std::uint8_t a : regmap::kRowOrder) {
        if (a == 0x7 || a == 0x9) continue;  // the selection words
        EXPECT_EQ(map.rows[a], written.at(a)) << int(a);
    }
    EXPECT_EQ(map.rows[0x9], (regmap::RowTexts{"93", "00", "00"}));
    // Another profile keeps its defaults.
    EXPECT_EQ(sim.word(11, 0x2), 0x20003Cu);
}

TEST_F(ProfileOps, ReadFailureMidwayKeepsRowsReadSoFarAndEndsTheProgram) {
    for (std::uint8_t a : regmap::kRowOrder) map.rows[a] = {"x", "x", "x"};
    sim.failRead(5, 0, 7);  // the sixth read-back, register 5, comes back short
    regmap::ReadProfile(map, operations);
    for (std::uint8_t a : regmap::kReadOrder) {
        const bool read = a < 5;
        EXPECT_EQ(map.rows[a][0] != "x", read) << int(a);
    }
    EXPECT_EQ(messages.texts(), std::vector<std::string>{boardlink::readErrorMessage(7)});
    EXPECT_EQ(programEnd.exitCodes, std::vector<int>{boardlink::kFatalUsbExitCode});
    // Nothing after the failed read: its own bracket is not even closed.
    EXPECT_EQ(sim.calls().back().op, boardlink::UsbOp::Read);
}

TEST_F(ProfileOps, AbsentBoardIsReportedOnceAndTheMapKeepsItsTexts) {
    sim.setPresent(false);
    const auto before = map.rows;
    regmap::ReadProfile(map, operations);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{boardlink::kMsgDeviceNotFound});
    EXPECT_EQ(map.rows, before);
    EXPECT_TRUE(sim.packets().empty());
    EXPECT_TRUE(programEnd.exitCodes.empty());

    messages.messages.clear();
    regmap::WriteProfile(map, operations);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{boardlink::kMsgDeviceNotFound});
    EXPECT_TRUE(sim.packets().empty());
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

TEST_F(ProfileOps, ProfileTextWithoutANumberIsRefusedBeforeAnythingIsSent) {
    for (const char* text : {"Профиль 32", "Профиль", "Профиль -1", "abc", "Профиль 5x", ""}) {
        sim.clearCalls();
        messages.messages.clear();
        map.profile = text;
        regmap::WriteProfile(map, operations);
        regmap::ReadProfile(map, operations);
        EXPECT_TRUE(sim.calls().empty()) << text;
        ASSERT_EQ(messages.texts().size(), 2u) << text;
        EXPECT_EQ(messages.texts()[0], regmap::badProfileMessage(text));
    }
    // A one-digit number in characters 9 and 10 still names a profile.
    sim.clearCalls();
    map.profile = "Профиль 7";
    regmap::WriteProfile(map, operations);
    EXPECT_EQ(sentHeads().front(), (Bytes4{0x0F, 0x71, 0xC0, 0x00}));
}

}  // namespace
