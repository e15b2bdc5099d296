/*
 * Builds the window's control table once: fixed rows for the title, the mode buttons, the lower
 * left area, the main panel, the LFM panel and the map header, then twelve map rows generated from
 * regmap::kRowOrder, the hidden self-test pair, and last the screen-reader names, which look rows
 * up by name. Initial texts and list items come from ops::defaultInputs and ops::listItems, so the
 * window shows what every other face uses as defaults. The focus order is built the same way, from
 * a fixed list plus the map rows. controlTable and focusOrder build their vectors on first call
 * into function-local statics and return them by reference. acceptedLength lets each map row's
 * first byte box take more characters than its maxLength.
 */
#include "panel/control_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ops/request.h"
#include "regmap/register_map.h"

namespace panel {

namespace {

// Gives 32 items, the prefix followed by "00" through "31"; the three-byte buffer holds two digits
// and the terminator. For "Профиль " the first item is "Профиль 00", which is also CBoxREG's
// initial text.
std::vector<std::string> numberedItems(std::string_view prefix) {
    std::vector<std::string> items;
    for (int i = 0; i < 32; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", i);
        items.push_back(std::string(prefix) + digits);
    }
    return items;
}

// The map's columns, parked and in view; rows are 600 twips apart from the first row's top.
constexpr int kMapCheckLeft = 9840, kMapCheckInView = 3480;
// Each parked column is exactly 6360 twips right of its in-view column (9840 against 3480, 10080
// against 3720), so the whole map moves as one block.
constexpr int kMapLabelLeft = 10080, kMapLabelInView = 3720;
// Byte boxes stand 480 twips apart: a 375-wide box plus a gap.
constexpr std::array<int, 3> kMapByteLeft{10680, 11160, 11640};
constexpr std::array<int, 3> kMapByteInView{4320, 4800, 5280};
// Row k's top is kMapFirstTop + kMapPitch * k, so the twelfth row (k = 11) sits at 1440 + 6600 =
// 8040.
constexpr int kMapFirstTop = 1440, kMapPitch = 600;
// Two characters per byte box; acceptedLength overrides this for the first box of each row.
constexpr int kMapByteMaxLength = 2;

// The two parking columns of the main panel beyond the right edge while the map holds its place;
// the short boxes that stand right of a label go to the far one, so nothing parked overlaps.
constexpr int kMainParkedLabels = 9900;
// The wide lists CBoxDSM and CBoxOUT stand below their labels rather than beside them, so they
// park in the label column, not this one.
constexpr int kMainParkedBoxes = 11500;

// The LFM inputs in view in the lower left area.
constexpr int kLfmInViewLabels = 840;
// The LFM lists CBoxDir, CBoxRepeat and CBoxTrig are as wide as a label and come into view in the
// label column.
constexpr int kLfmInViewBoxes = 2160;

// Returns the first row with this name by reference; callers pass only names the table already
// holds, so buildTable must add every row before any lookup.
ControlRow& row(std::vector<ControlRow>& t, std::string_view name) {
    return *std::find_if(t.begin(), t.end(), [name](const ControlRow& r) { return r.name == name; });
}

// What a screen reader calls each box, list and check box: the caption of the label beside it where
// there is one (a list's current text is no name: two lists would both be called "00"), a name of
// its own where there is none.
void nameForScreenReaders(std::vector<ControlRow>& t) {
    // Controls whose screen-reader name comes from the label beside them; CBoxRepeat and CBoxTrig
    // have no label and get their names below.
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"CBoxActP", "LblActP"}, {"CBoxRecP", "LblRecP"}, {"TxtFref", "LblFref"}, {"TxtFpd", "LblFpd"},
        {"TxtFout", "LblFout"},  {"CBoxDSM", "LblDSM"},   {"CBoxIcp", "LblIcp"},  {"CBoxPDP", "LblPDP"},
        {"CBoxOUT", "LblOUT"},   {"TxtDev", "LblDev"},    {"TxtStep", "LblStep"}, {"TxtTime", "LblTime"},
        {"CBoxDir", "LblDir"},
    };
    for (const auto& [control, label] : kLabels) row(t, control).labelledBy = label;
    static constexpr std::pair<std::string_view, std::string_view> kOwnNames[] = {
        {"CBoxRepeat", "Повторение ЛЧМ"},
        {"CBoxTrig", "Запуск ЛЧМ"},
        {"CBoxREG", "Профиль карты регистров"},
        {"ChkAll", "Все регистры карты"},
        {"CBoxExtDIRECT", "Внешнее управление DIRECT"},
        {"Text1", "Проверка ввода числа"},
        {"Image1", "Выводы разъёма DIRECT"},
    };
    for (const auto& [control, name] : kOwnNames) row(t, control).accessibleName = name;
    // The picture has no text of its own, so this description spells out the connector's pins row
    // by row for a screen reader.
    row(t, "Image1").description =
        "Два столбца по десять выводов, сверху вниз: GND и GND; прочерк и DIRECT; PWDn и KR0; KR1 и "
        "PRENM0; PRENM1 и INT8; INT7 и INT6; INT5 и INT4; INT3 и INT2; INT1 и INT0; GND и GND. Ключ "
        "у первого вывода внизу слева.";
    // Names match those buildTable gives the map rows: "CBoxReg"+nn becomes "Reg"+nn, and each
    // "TxtR"+nn+b becomes "Reg"+nn with its byte number, b from 1 to 3.
    for (std::uint8_t address : regmap::kRowOrder) {
        const std::string nn = regmap::addressText(address);
        row(t, "CBoxReg" + nn).accessibleName = "Reg" + nn;
        for (int b = 1; b <= 3; ++b) {
            row(t, "TxtR" + nn + std::to_string(b)).accessibleName =
                "Reg" + nn + ", байт " + std::to_string(b);
        }
    }
}

std::vector<ControlRow> buildTable() {
    using K = Kind;
    using P = Panel;
    // The inputs' initial texts and list items are the operations layer's, which every face shares.
    const chip::WriteDataInputs initial = ops::defaultInputs();
    // Copies a list's items out of the operations layer's span into a vector for the row.
    auto items = [](ops::ListId list) {
        const auto all = ops::listItems(list);
        return std::vector<std::string>(all.begin(), all.end());
    };
    // clang-format off
    std::vector<ControlRow> t = {
        // Title.
        {"Label1", K::Label, "Программа управления отладочной платой", {0, 120, 6495, 375}, P::None, 0, kCentred,
         Font::Title},
        {"Label2", K::Label, "для микросхемы ФАПЧ 5712ВЧ6Р", {0, 480, 6495, 375}, P::None, 0, kCentred, Font::Title},

        // Mode and command column.
        {"BtnF1", K::Button, "Генерация сигнала фиксированной частоты", {480, 960, 2655, 615}, P::None, 0, kColoured,
         Font::Mode, ActiveButtonColor},
        {"BtnLFM", K::Button, "Режим модуляции (ЛЧМ)", {480, 1560, 2655, 615}, P::None, 0, kColoured, Font::Mode},
        {"BtnDIRECT", K::Button, "Режим работы DIRECT", {480, 2160, 2655, 615}, P::None, 0, kColoured, Font::Mode},
        {"BtnREG", K::Button, "Карта регистров микросхемы ФАПЧ", {480, 2760, 2655, 615}, P::None, 0, kColoured, Font::Mode},
        {"BtnPWR", K::Button, "Отключить питание микросхемы ФАПЧ", {480, 3360, 2655, 615}, P::None, 0, kColoured,
         Font::Mode},
        {"BtnExit", K::Button, "Выйти из программы", {480, 3960, 2655, 615}, P::None, 0, kColoured, Font::Command},

        // Lower left area: the register map's profile controls and the DIRECT connector, hidden at start.
        {"Label3", K::Label, " Профиль выбирается  из списка или задаётся в регистре №9", {840, 4800, 1935, 615},
         P::None, 0, kHidden | kCentred | kWrap},
        {"BtnWrProf", K::Button, "Записать профиль", {960, 5520, 1695, 735}, P::None, 0, kHidden, Font::Command},
        {"CBoxREG", K::List, "Профиль 00", {960, 6600, 1695, 315}, P::None, 0, kHidden, Font::Default, kButtonFace,
         0, numberedItems("Профиль ")},
        {"BtnRdProf", K::Button, "Считать профиль", {960, 7200, 1695, 735}, P::None, 0, kHidden, Font::Command},
        {"Image1", K::Picture, "", {960, 4920, 1620, 3630}, P::None, 0, kHidden},
        {"CBoxExtDIRECT", K::CheckBox, "Внеш.", {1680, 8130, 855, 255}, P::None, 0, kHidden},

        // Main panel.
        {"LblActP", K::Label, "Активный профиль", {3480, 1230, 1455, 255}, P::Main, kMainParkedLabels},
        {"CBoxActP", K::List, "00", {5040, 1200, 615, 315}, P::Main, kMainParkedBoxes, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::ActProfile)},
        {"BtnAct", K::Button, "Включить профиль", {3480, 1680, 2175, 375}, P::Main, kMainParkedLabels, 0,
         Font::Command},
        {"LblRecP", K::Label, "Запись в профиль", {3480, 2310, 1455, 255}, P::Main, kMainParkedLabels},
        {"CBoxRecP", K::List, initial.recProfile, {5040, 2280, 615, 315}, P::Main, kMainParkedBoxes, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::RecProfile)},
        {"BtnSave", K::Button, "Записать данные", {3480, 2760, 2175, 375}, P::Main, kMainParkedLabels, 0,
         Font::Command},
        {"LblFref", K::Label, "Частота ОГ, МГц", {3480, 3390, 1455, 255}, P::Main, kMainParkedLabels},
        {"TxtFref", K::TextBox, initial.fref, {4920, 3360, 735, 285}, P::Main, kMainParkedBoxes},
        {"CBoxExtREF", K::CheckBox, "Внешний генератор Fоп", {3450, 3840, 2205, 255}, P::Main, kMainParkedLabels,
         kChecked},
        {"LblFpd", K::Label, "Частота ФД, МГц", {3480, 4350, 1455, 255}, P::Main, kMainParkedLabels},
        {"TxtFpd", K::TextBox, initial.fpd, {4920, 4320, 735, 285}, P::Main, kMainParkedBoxes},
        {"LblFout", K::Label, "Значение частоты выходного сигнала, МГц", {3360, 4680, 2415, 735}, P::Main,
         kMainParkedLabels, kCentred | kWrap, Font::Command},
        {"TxtFout", K::TextBox, initial.fout, {3480, 5520, 2175, 285}, P::Main, kMainParkedBoxes},
        {"LblDSM", K::Label, "Режим работы ФАПЧ", {3720, 6000, 1695, 255}, P::Main, kMainParkedLabels},
        {"CBoxDSM", K::List, initial.dsm, {3480, 6240, 2175, 315}, P::Main, kMainParkedLabels, 0,
         Font::Default, kButtonFace, 0, items(ops::ListId::Dsm)},
        {"LblIcp", K::Label, "Ток накачки", {3480, 6870, 1095, 255}, P::Main, kMainParkedLabels},
        {"CBoxIcp", K::List, initial.icp, {4560, 6840, 1095, 315}, P::Main, kMainParkedBoxes, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::Icp)},
        {"LblPDP", K::Label, "Полярность ЧФД", {3480, 7490, 1455, 255}, P::Main, kMainParkedLabels},
        {"CBoxPDP", K::List, initial.pdp, {5040, 7440, 615, 315}, P::Main, kMainParkedBoxes, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::Pdp)},
        {"LblOUT", K::Label, "Функция вывода OUT", {3720, 7920, 1695, 255}, P::Main, kMainParkedLabels},
        {"CBoxOUT", K::List, initial.out, {3480, 8160, 2175, 315}, P::Main, kMainParkedLabels, 0,
         Font::Default, kButtonFace, 0, items(ops::ListId::Out)},

        // LFM panel, parked at start.
        {"LblDev", K::Label, "Девиация, МГц", {7560, 4950, 1335, 255}, P::Lfm, kLfmInViewLabels},
        {"TxtDev", K::TextBox, initial.dev, {8880, 4920, 615, 285}, P::Lfm, kLfmInViewBoxes},
        {"LblStep", K::Label, "Шаг ч-ты, кГц", {7560, 5550, 1215, 255}, P::Lfm, kLfmInViewLabels},
        {"TxtStep", K::TextBox, initial.step, {8880, 5520, 615, 285}, P::Lfm, kLfmInViewBoxes},
        {"LblTime", K::Label, "Длительн., мкс", {7560, 6150, 1215, 255}, P::Lfm, kLfmInViewLabels},
        {"TxtTime", K::TextBox, initial.time, {8880, 6120, 615, 285}, P::Lfm, kLfmInViewBoxes},
        {"LblDir", K::Label, "Направление ЛЧМ", {7560, 6720, 1935, 255}, P::Lfm, kLfmInViewLabels, kCentred},
        {"CBoxDir", K::List, initial.dir, {7560, 6960, 1935, 315}, P::Lfm, kLfmInViewLabels, 0,
         Font::Default, kButtonFace, 0, items(ops::ListId::Dir)},
        {"CBoxRepeat", K::List, initial.repeat, {7560, 7560, 1935, 315}, P::Lfm, kLfmInViewLabels, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::Repeat)},
        {"CBoxTrig", K::List, initial.trig, {7560, 8160, 1935, 315}, P::Lfm, kLfmInViewLabels, 0, Font::Default,
         kButtonFace, 0, items(ops::ListId::Trig)},

        // Register map header, parked at start.
        {"ChkAll", K::CheckBox, "", {kMapCheckLeft, 1200, 255, 255}, P::Map, kMapCheckInView, kChecked},
    };
    // clang-format on

    // The map's twelve rows, by rule.
    auto mapControl = [&t](std::string name, Kind kind, std::string text, TwipsRect rect,
                           int inView) -> ControlRow& {
        // Returns the new row so the caller can set flags or maxLength at once; the reference is
        // used before the next emplace_back, which may reallocate t.
        return t.emplace_back(ControlRow{std::move(name), kind, std::move(text), rect, Panel::Map, inView});
    };
    for (std::size_t k = 0; k < regmap::kRowOrder.size(); ++k) {
        const std::uint8_t address = regmap::kRowOrder[k];
        const std::string nn = regmap::addressText(address);
        const regmap::RowTexts initial = regmap::initialRowTexts(address);
        // The byte boxes sit at the row's top, the check box 30 twips lower and the label 45
        // lower, so the shorter controls line up with the taller boxes.
        const int top = kMapFirstTop + kMapPitch * static_cast<int>(k);
        // Every register row starts checked, like ChkAll above it.
        mapControl("CBoxReg" + nn, K::CheckBox, "", {kMapCheckLeft, top + 30, 255, 255}, kMapCheckInView)
            .flags = kChecked;
        mapControl("LblREG" + nn, K::Label, "Reg" + nn, {kMapLabelLeft, top + 45, 615, 255}, kMapLabelInView);
        // b runs 0..2 over the three initial byte texts while the names count 1..3, for example
        // "TxtR071" through "TxtR073".
        for (int b = 0; b < 3; ++b) {
            mapControl("TxtR" + nn + std::to_string(b + 1), K::TextBox, initial[b],
                       {kMapByteLeft[b], top, 375, 285}, kMapByteInView[b])
                .maxLength = kMapByteMaxLength;
        }
    }

    // The self-test pair, hidden for good.
    t.push_back({"BtnC1", K::Button, "Chk", {3240, 8880, 495, 255}, P::None, 0, kHidden});
    // Text1's initial text is "1000"; the row stays hidden, but the screen-reader names below
    // still cover it.
    t.push_back({"Text1", K::TextBox, "1000", {3720, 8880, 2175, 285}, P::None, 0, kHidden});

    // Must come last, since it looks up the map rows and Text1, which are only added above.
    nameForScreenReaders(t);
    return t;
}

// Main and LFM controls first in a fixed order, then all 36 map byte boxes row by row, the profile
// buttons and list, the twelve row check boxes, and last the remaining controls.
std::vector<std::string> buildFocusOrder() {
    std::vector<std::string> order = {"BtnF1",      "BtnLFM",   "BtnDIRECT", "BtnREG",       "CBoxActP",
                                      "CBoxRecP",   "BtnSave",  "TxtFref",   "CBoxExtREF",   "TxtFpd",
                                      "TxtFout",    "CBoxDSM",  "CBoxOUT",   "CBoxIcp",      "BtnPWR",
                                      "BtnExit",    "TxtDev",   "TxtStep",   "TxtTime",      "CBoxDir",
                                      "CBoxRepeat", "CBoxTrig", "CBoxPDP",   "CBoxExtDIRECT"};
    for (std::uint8_t a : regmap::kRowOrder) {
        for (int b = 1; b <= 3; ++b) order.push_back("TxtR" + regmap::addressText(a) + std::to_string(b));
    }
    order.insert(order.end(), {"BtnWrProf", "BtnRdProf", "CBoxREG"});
    for (std::uint8_t a : regmap::kRowOrder) order.push_back("CBoxReg" + regmap::addressText(a));
    order.insert(order.end(), {"ChkAll", "BtnAct", "Text1", "BtnC1"});
    return order;
}

// Four lines frame the left panel in 3D colours, with Line4 running back toward kFrameLeftPanel;
// Line5 is a plain vertical line in the lower left area and the only one whose last field is
// false.
constexpr std::array<LineRow, 5> kLines{{
    {"Line1", 480, 960, 6000, 960, k3dHighlight, true},
    {"Line2", kFrameLeftPanel, 960, kFrameLeftPanel, 8760, k3dHighlight, true},
    {"Line3", 6000, 960, 6000, 8760, kButtonShadow, true},
    {"Line4", 6000, 8760, kFrameLeftPanel, 8760, k3dDarkShadow, true},
    {"Line5", 3120, 4800, 3120, 8520, kWindowText, false},
}};

}  // namespace

// Built on the first call and then shared; a function-local static is initialised once, even if
// several threads call at the same time.
const std::vector<ControlRow>& controlTable() {
    static const std::vector<ControlRow> table = buildTable();
    return table;
}

const std::vector<std::string>& focusOrder() {
    static const std::vector<std::string> order = buildFocusOrder();
    return order;
}

// A view over the constexpr array; it stays valid for the program's whole run.
std::span<const LineRow> lineTable() {
    return kLines;
}

// Only a seven-character name starting with "TxtR" and ending in '1' is a first map byte box:
// "TxtR071" gets 6, "TxtR072" keeps its maxLength of 2. Seven-character names such as "TxtFout" or
// "TxtStep" fail the prefix test and keep their own maxLength.
int acceptedLength(const ControlRow& row) {
    const bool firstMapByte = row.name.size() == 7 && row.name.starts_with("TxtR") && row.name.back() == '1';
    return firstMapByte ? 6 : row.maxLength;
}

}  // namespace panel
