// Register words and the code tables that turn list texts into field codes.
#include "chip/register_words.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace chip {
namespace {

struct TableCase {
    const char* name;
    const CodeTable* table;
    std::vector<CodeRow> expectedRows;  // typed here independently, in the list's item order
    int unmatched;
};

const std::vector<TableCase> kTableCases = {
    {"SdmMode",
     &kSdmModeTable,
     {{"Целочисленный", 0},
      {"Дробный - SDM1", 1},
      {"Дробный - SDM2", 2},
      {"Дробный - SDM3", 4},
      {"Дробный - SDM4", 6},
      {"Дробный - SDM5", 7}},
     0},
    {"ChargePump",
     &kChargePumpTable,
     {{"0,625 мА", 0}, {"1,25 мА", 1}, {"2,5 мА", 3}, {"3,75 мА", 5}, {"5 мА", 7}},
     0},
    {"OutSelect",
     &kOutSelectTable,
     {{"Serial Data Out", 0},
      {"Сигнал Fвых/N", 1},
      {"Сигнал фаз. детектора", 2},
      {"Сигнал захвата (Lock)", 3},
      {"Опорный сигнал Fог", 4},
      {"Выход предделителя", 5},
      {"'0'", 6},
      {"'Третье состояние'", 7}},
     0},
    {"PdPolarity", &kPdPolarityTable, {{"+", 0}, {"-", 1}}, 0},
    {"Trigger", &kTriggerTable, {{"Внешний запуск", 1}, {"Запуск от МК", 0}}, 0},
    {"Repeat", &kRepeatTable, {{"Повторять", 1}, {"Однократный", 0}}, 0},
    {"Direction", &kDirectionTable, {{"Вверх по частоте", 0}, {"Вниз по частоте", 1}}, 1},
};

TEST(CodeTables, RowsAreTheListItemsInOrderWithTheirCodes) {
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table->rows.size(), c.expectedRows.size());
        for (std::size_t i = 0; i < c.expectedRows.size(); ++i) {
            EXPECT_EQ(c.table->rows[i].text, c.expectedRows[i].text) << "row " << i;
            EXPECT_EQ(c.table->rows[i].code, c.expectedRows[i].code) << "row " << i;
            EXPECT_EQ(c.table->codeFor(c.expectedRows[i].text), c.expectedRows[i].code);
        }
        EXPECT_EQ(c.table->unmatched, c.unmatched);
    }
}

TEST(CodeTables, TextsThatMatchNoRowGetTheUnmatchedCode) {
    // Texts the window itself puts into disabled lists in DIRECT mode, near misses and empty text.
    const std::string_view strangers[] = {
        "", "Бит 6 делителя частоты", "PDP", "5 ма", "5 мА ", " +", "повторять", "Вниз", "'0' "};
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        for (std::string_view text : strangers) EXPECT_EQ(c.table->codeFor(text), c.unmatched) << text;
    }
}

TEST(CodeTables, TheTypedOnlyOutSelectTextHasCodeSix) {
    EXPECT_EQ(kOutSelectTypedOnly, "'0'");
    EXPECT_EQ(kOutSelectTable.codeFor(kOutSelectTypedOnly), 6);
}

TEST(RegisterWords, ProfileWords) {
    struct Case {
        int profile, extTrigger;
        RegisterWord write, active;
    };
    const Case cases[] = {
        {0, 0, 0x700000, 0x900000}, {1, 0, 0x704000, 0x904000},  {5, 0, 0x714000, 0x914000},
        {7, 1, 0x71C001, 0x91C000}, {31, 1, 0x77C001, 0x97C000}, {31, 0, 0x77C000, 0x97C000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(writeProfileWord(c.profile, c.extTrigger), c.write);
        EXPECT_EQ(activeProfileWord(c.profile), c.active);
    }
}

TEST(RegisterWords, AWrongProfileNeverReachesTheAddressNibble) {
    // Callers reject such numbers first; the word still keeps its register address.
    EXPECT_EQ(writeProfileWord(64, 0) >> 20, 0x7u);
    EXPECT_EQ(activeProfileWord(-1) >> 20, 0x9u);
}

TEST(RegisterWords, WordBytesAreMostSignificantFirst) {
    EXPECT_EQ(wordBytes(0x840648), (std::array<std::uint8_t, 3>{0x84, 0x06, 0x48}));
    EXPECT_EQ(wordBytes(0x71C001), (std::array<std::uint8_t, 3>{0x71, 0xC0, 0x01}));
    EXPECT_EQ(makeWord(0x2, 0x1234567), 0x234567u);  // data beyond 20 bits is dropped
    // A reply's bytes give the word back, whichever byte holds the high bits.
    for (RegisterWord w : {0x840648u, 0x71C001u, 0xFFFFFFu, 0x000001u, 0x010000u}) {
        EXPECT_EQ(wordFromBytes(wordBytes(w)), w);
        EXPECT_EQ(wordFromBytes(wordBytes(w)[0], wordBytes(w)[1], wordBytes(w)[2]), w);
    }
}

TEST(RegisterWords, InitialWordsCarryTheirAddresses) {
    for (const RegisterInfo& r : kRegisters) EXPECT_EQ(r.initialWord >> 20, r.address);
}

}  // namespace
}  // namespace chip
