#include "chip/register_words.h"

namespace chip {

RegisterWord writeProfileWord(int profile, int extTrigger) {
    // Callers check the profile first; the masks keep a stray value out of the address nibble anyway.
    const auto p = static_cast<std::uint32_t>(profile) & 0x1Fu;
    const auto t = static_cast<std::uint32_t>(extTrigger) & 0x1u;
    return makeWord(0x7, (p << 14) | t);
}

RegisterWord activeProfileWord(int profile) {
    const auto p = static_cast<std::uint32_t>(profile) & 0x1Fu;
    return makeWord(0x9, p << 14);
}

int CodeTable::codeFor(std::string_view text) const {
    // The window's lists are editable, so the text is compared as typed: exact, case and blanks included.
    for (const CodeRow& row : rows) {
        if (row.text == text) return row.code;
    }
    return unmatched;
}

namespace {

constexpr CodeRow kSdmModeRows[] = {
    {"Целочисленный", 0b000},  {"Дробный - SDM1", 0b001}, {"Дробный - SDM2", 0b010},
    {"Дробный - SDM3", 0b100}, {"Дробный - SDM4", 0b110}, {"Дробный - SDM5", 0b111},
};

// The current is 0.625 mA x (code + 1), hence the gaps in the codes.
constexpr CodeRow kChargePumpRows[] = {
    {"0,625 мА", 0}, {"1,25 мА", 1}, {"2,5 мА", 3}, {"3,75 мА", 5}, {"5 мА", 7},
};

// In code order; "'0'" is not offered by the list but the chip has the code, so typing it still works.
constexpr CodeRow kOutSelectRows[] = {
    {"Serial Data Out", 0},       {"Сигнал Fвых/N", 1},      {"Сигнал фаз. детектора", 2},
    {"Сигнал захвата (Lock)", 3}, {"Опорный сигнал Fог", 4}, {"Выход предделителя", 5},
    {kOutSelectTypedOnly, 6},     {"'Третье состояние'", 7},
};

constexpr CodeRow kPdPolarityRows[] = {{"+", 0}, {"-", 1}};
constexpr CodeRow kTriggerRows[] = {{"Внешний запуск", 1}, {"Запуск от МК", 0}};
constexpr CodeRow kRepeatRows[] = {{"Повторять", 1}, {"Однократный", 0}};
constexpr CodeRow kDirectionRows[] = {{"Вверх по частоте", 0}, {"Вниз по частоте", 1}};

}  // namespace

constinit const CodeTable kSdmModeTable{kSdmModeRows, 0};
constinit const CodeTable kChargePumpTable{kChargePumpRows, 0};
constinit const CodeTable kOutSelectTable{kOutSelectRows, 0};
constinit const CodeTable kPdPolarityTable{kPdPolarityRows, 0};
constinit const CodeTable kTriggerTable{kTriggerRows, 0};
constinit const CodeTable kRepeatTable{kRepeatRows, 0};
// Only "Вверх по частоте" sweeps upwards: any other text means downwards.
constinit const CodeTable kDirectionTable{kDirectionRows, 1};

}  // namespace chip
