/*
 * Turns script inputs, given as key and text pairs, into a press request, runs the chip's planner
 * on it, and describes the result. keyRows ties each input key to a window control, a label and a
 * field of chip::WriteDataInputs, and makeRequest walks the given pairs through it. List values
 * resolve by exact item text, by '.' written for ',' in the charge-pump list, or by position.
 * computePress then calls chip::PlanWriteData and makePlanReport, and the formatters turn the
 * report into Russian summaries. The rest names, parses and checks register words: the address
 * sits in a word's top four bits, and some words a profile may not hold.
 */
#include "ops/request.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
#include "ops/messages.h"

namespace ops {
namespace {

namespace msg = chip::messages;

// Row texts are copied in table order, leaving out any row equal to `skip`; with skip empty, only
// a row with empty text would be left out.
std::vector<std::string> itemsOf(const chip::CodeTable& table, std::string_view skip = {}) {
    std::vector<std::string> items;
    for (const chip::CodeRow& row : table.rows) {
        if (row.text != skip) items.emplace_back(row.text);
    }
    return items;
}

std::vector<std::string> profileItems() {
    std::vector<std::string> items;
    // Gives "00" to "31", the same padding twoDigits gives, so profile items and profile texts
    // match.
    for (int i = 0; i < 32; ++i) items.push_back((i < 10 ? "0" : "") + std::to_string(i));
    return items;
}

struct ListInfo {
    ListId id;
    std::string_view control;
    std::string_view label;
    std::vector<std::string> items;
};

// The chip's code tables hold the rows in the lists' item order; the OUT table also holds "'0'", which
// the list does not offer.
const std::vector<ListInfo>& lists() {
    // A function-local static, built on the first call and shared afterwards; keyRows reads labels
    // from it, so it is built before that table.
    static const std::vector<ListInfo> table = {
        {ListId::Dsm, "CBoxDSM", "Режим работы ФАПЧ", itemsOf(chip::kSdmModeTable)},
        {ListId::Icp, "CBoxIcp", "Ток накачки", itemsOf(chip::kChargePumpTable)},
        {ListId::Pdp, "CBoxPDP", "Полярность ЧФД", itemsOf(chip::kPdPolarityTable)},
        {ListId::Out, "CBoxOUT", "Функция вывода OUT",
         itemsOf(chip::kOutSelectTable, chip::kOutSelectTypedOnly)},
        {ListId::Trig, "CBoxTrig", "Запуск ЛЧМ", itemsOf(chip::kTriggerTable)},
        {ListId::Repeat, "CBoxRepeat", "Повтор ЛЧМ", itemsOf(chip::kRepeatTable)},
        {ListId::Dir, "CBoxDir", "Направление ЛЧМ", itemsOf(chip::kDirectionTable)},
        {ListId::RecProfile, "CBoxRecP", msg::kLabelRecProfile, profileItems()},
        {ListId::ActProfile, "CBoxActP", msg::kLabelActProfile, profileItems()},
    };
    return table;
}

const ListInfo& info(ListId id) {
    const auto& all = lists();
    // The result of find_if is dereferenced without a check, so every ListId passed must have a
    // row in lists().
    return *std::find_if(all.begin(), all.end(), [id](const ListInfo& l) { return l.id == id; });
}

using Field = std::string chip::WriteDataInputs::*;

struct KeyRow {
    InputKey key;
    Field field;  ///< null for the mode
};

const std::vector<KeyRow>& keyRows() {
    using K = InputKind;
    using In = chip::WriteDataInputs;
    // The order of these rows is the order of inputKeys() and so the order of a plan's keys. The
    // mode row alone has a null field, and makeRequest handles it by kind, never through that
    // field.
    static const std::vector<KeyRow> rows = {
        {{"mode", K::Mode, "", "Режим"}, nullptr},
        {{"fref", K::Number, "TxtFref", msg::kLabelFref}, &In::fref},
        {{"fpd", K::Number, "TxtFpd", msg::kLabelFpd}, &In::fpd},
        {{"fout", K::Number, "TxtFout", msg::kLabelFout}, &In::fout},
        {{"dsm", K::List, "CBoxDSM", info(ListId::Dsm).label, ListId::Dsm}, &In::dsm},
        {{"icp", K::List, "CBoxIcp", info(ListId::Icp).label, ListId::Icp}, &In::icp},
        {{"pdp", K::List, "CBoxPDP", info(ListId::Pdp).label, ListId::Pdp}, &In::pdp},
        {{"out", K::List, "CBoxOUT", info(ListId::Out).label, ListId::Out}, &In::out},
        {{"trig", K::List, "CBoxTrig", info(ListId::Trig).label, ListId::Trig}, &In::trig},
        {{"profile", K::List, "CBoxRecP", msg::kLabelRecProfile, ListId::RecProfile}, &In::recProfile},
        {{"dev", K::Number, "TxtDev", msg::kLabelDev, ListId::Dsm, true}, &In::dev},
        {{"step", K::Number, "TxtStep", msg::kLabelStep, ListId::Dsm, true}, &In::step},
        {{"time", K::Number, "TxtTime", msg::kLabelTime, ListId::Dsm, true}, &In::time},
        {{"repeat", K::List, "CBoxRepeat", info(ListId::Repeat).label, ListId::Repeat, true}, &In::repeat},
        {{"dir", K::List, "CBoxDir", info(ListId::Dir).label, ListId::Dir, true}, &In::dir},
    };
    return rows;
}

const std::vector<InputKey>& keys() {
    // The table is built once from keyRows, in the same order, so inputKeys() and findRow agree.
    static const std::vector<InputKey> out = [] {
        std::vector<InputKey> k;
        for (const KeyRow& r : keyRows()) k.push_back(r.key);
        return k;
    }();
    return out;
}

const KeyRow* findRow(std::string_view key) {
    for (const KeyRow& r : keyRows()) {
        if (r.key.key == key) return &r;
    }
    return nullptr;
}

// Only one to four decimal digits with nothing else are accepted: "3" gives 3, while "-1", "+1",
// "3a" and "00007" are refused.
std::optional<std::size_t> position(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

double fpdOf(const chip::WriteDataPlan& plan) {
    // When the plan has no fixed part this gives 0, and makePlanReport's dwell computation guards
    // against that 0.
    return plan.fixed ? plan.fixed->fpd : 0;
}

}  // namespace

chip::WriteDataInputs defaultInputs() {
    // The window's initial texts: defaultText reads a key's initial text from here, and it is the
    // text a plan key keeps when it is not given.
    return {.fref = "50",
            .fpd = "25",
            .fout = "3600",
            .dsm = "Дробный - SDM3",
            .icp = "5 мА",
            .pdp = "-",
            .trig = "Запуск от МК",
            .out = "Сигнал захвата (Lock)",
            .recProfile = "00",
            .dev = "10",
            .step = "500",
            .time = "50",
            .repeat = "Повторять",
            .dir = "Вверх по частоте"};
}

std::span<const std::string> listItems(ListId list) {
    return info(list).items;
}

std::string_view listLabel(ListId list) {
    return info(list).label;
}

std::string_view listControl(ListId list) {
    return info(list).control;
}

std::string inQuotes(std::string_view text) {
    return "«" + std::string(text) + "»";
}

// UTF-8 continuation bytes (10xxxxxx) are not counted, so characters are counted rather than
// bytes. At the lead byte of the 41st character the text is cut and "…" appended, so a multibyte
// character is never split. Text of exactly 40 characters is returned whole.
std::string excerpt(std::string_view text) {
    constexpr std::size_t kCharacters = 40;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters++ == kCharacters) return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

std::string twoDigits(int profile) {
    // For example 5 gives "05" and 12 gives "12"; a negative number gets no padding, so -1 gives
    // "-1".
    return (profile >= 0 && profile < 10 ? "0" : "") + std::to_string(profile);
}

ProfileTarget resolveProfileTarget(std::string_view profile, std::string_view trig,
                                   std::string_view trigName) {
    const ProfileArgument p = parseProfileArgument(profile);
    // On a bad profile the target carries profile 0. On a bad trigger it carries the parsed
    // profile and trigger 0. On success the trigger is the code kTriggerTable gives for the
    // resolved item.
    if (!p.ok()) return {0, 0, p.error};
    const Resolved t = resolveListItem(ListId::Trig, trig, trigName);
    if (!t.ok()) return {*p.profile, 0, t.error};
    return {*p.profile, chip::kTriggerTable.codeFor(t.text), {}};
}

ProfileArgument parseProfileArgument(std::string_view text) {
    if (const auto profile = chip::ParseProfileNumber(text)) return {profile, {}};
    return {std::nullopt, messages::badProfileArgument(text)};
}

namespace {

/// How every face begins the refusal of a text that is no item of a list.
std::string notAnItem(const ListInfo& l, std::string_view given, std::string_view name) {
    // Two wordings: without a name the text is the subject, and with a name the name leads and the
    // value follows in quotes. Each caller appends its own ending.
    return (name.empty() ? "Значение " + inQuotes(excerpt(given)) + " не"
                         : std::string(name) + " " + inQuotes(excerpt(given)) + ": значение не") +
           " из списка " + inQuotes(l.label);
}

}  // namespace

Resolved exactListItem(ListId list, std::string_view text) {
    const ListInfo& l = info(list);
    for (const std::string& item : l.items) {
        if (item == text) return {item, {}};
    }
    // This text is left out of Out's items by itemsOf, yet it is still accepted as typed.
    if (list == ListId::Out && text == chip::kOutSelectTypedOnly) return {std::string(text), {}};
    // Unlike resolveListItem, only the exact item text is accepted here: no position and no
    // separator swap.
    return {{}, notAnItem(l, text, {}) + ": выберите один из его пунктов."};
}

std::optional<ListId> listOfControl(std::string_view control) {
    for (const ListInfo& l : lists()) {
        if (l.control == control) return l.id;
    }
    return std::nullopt;
}

Resolved resolveListItem(ListId list, std::string_view given, std::string_view name) {
    const ListInfo& l = info(list);
    for (const std::string& item : l.items) {
        if (item == given) return {item, {}};
    }
    if (list == ListId::Out && given == chip::kOutSelectTypedOnly) return {std::string(given), {}};
    // Only the charge-pump list tries this, after the exact match has failed: every '.' becomes
    // ',' and the exact match is tried again.
    if (list == ListId::Icp) {
        // "2.5 мА" for "2,5 мА": the decimal separator of the user's keyboard should not matter.
        std::string comma(given);
        std::replace(comma.begin(), comma.end(), '.', ',');
        for (const std::string& item : l.items) {
            if (item == comma) return {item, {}};
        }
    }
    // Position is tried after text, so an item that is itself digits matches by text first. For a
    // profile list "05" matches as text, and "5" matches as position 5, which also gives "05".
    if (const auto pos = position(given); pos && *pos < l.items.size()) return {l.items[*pos], {}};
    // The range in the message runs from 0 to the last index, for example 0 to 31 for the profile
    // lists.
    std::string error = notAnItem(l, given, name) + ": укажите текст пункта или его номер от 0 до " +
                        std::to_string(l.items.size() - 1);
    if (list == ListId::Out) error += " (или '0')";
    return {{}, error + "."};
}

std::string_view modeName(chip::Mode mode) {
    switch (mode) {
        case chip::Mode::Fixed:
            return "fixed";
        case chip::Mode::Lfm:
            return "lfm";
        case chip::Mode::Direct:
            return "direct";
    }
    // Reached only for a value outside the three named modes.
    return "fixed";
}

std::optional<chip::Mode> parseMode(std::string_view name) {
    // This inverts modeName and is case-sensitive: "lfm" is accepted and "LFM" is refused.
    for (chip::Mode m : {chip::Mode::Fixed, chip::Mode::Lfm, chip::Mode::Direct}) {
        if (modeName(m) == name) return m;
    }
    return std::nullopt;
}

std::span<const InputKey> inputKeys() {
    return keys();
}

const InputKey* findInputKey(std::string_view key) {
    for (const InputKey& k : keys()) {
        if (k.key == key) return &k;
    }
    return nullptr;
}

std::string defaultText(const InputKey& key) {
    const KeyRow* row = findRow(key.key);
    // A key with no row, like the mode row whose field is null, gives the name of kDefaultMode.
    if (!row || !row->field) return std::string(modeName(kDefaultMode));
    return defaultInputs().*(row->field);
}

// Accepted: digits, at most one ',' or '.', and spaces, tabs or no-break spaces between them, with
// at least one digit that is not zero. "2 450,7" passes. "0,00" is refused as not above zero, and
// "," is refused as empty because it has no digit. "1e3", "-5" and "+5" are refused by the else
// branch.
std::string strictNumberProblem(std::string_view text) {
    bool digit = false, nonZero = false, separator = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            nonZero = nonZero || c != '0';
        } else if (c == ',' || c == '.') {
            if (separator) return "в числе больше одного десятичного разделителя";
            separator = true;
        } else if (c == ' ' || c == '\t') {
            // Blanks group digits («2 450,7») and are dropped as the window drops them.
        } else if (text.substr(i, 2) == "\xC2\xA0") {
            ++i;  // a no-break space, as a Russian locale groups thousands
        } else {
            return "нужно десятичное число: цифры и один разделитель «,» или «.», без знака, показателя "
                   "степени и букв";
        }
    }
    if (!digit) return "нужно десятичное число, а значение пустое";
    if (!nonZero) return "нужно число больше нуля";
    return {};
}

std::string strictNumberRefusal(std::string_view name, const InputKey& key, std::string_view text) {
    const std::string problem = strictNumberProblem(text);
    // An empty string means the text passes; otherwise the message reads: the name, the quoted
    // excerpt, the quoted label in parentheses, then the problem.
    if (problem.empty()) return {};
    return std::string(name) + " " + inQuotes(excerpt(text)) + " (" + inQuotes(key.label) + "): " + problem +
           ".";
}

RequestResult makeRequest(std::span<const std::pair<std::string, std::string>> given,
                          std::string_view prefix) {
    WriteDataRequest request;
    // Pairs are taken in the given order, so a key given twice keeps its last value. The first
    // unknown key or bad value ends the loop and returns no request.
    for (const auto& [key, value] : given) {
        const std::string name = std::string(prefix) + key;
        const KeyRow* row = findRow(key);
        if (!row) return {std::nullopt, "Неизвестный параметр " + inQuotes(key) + "."};
        switch (row->key.kind) {
            case InputKind::Mode: {
                const auto mode = parseMode(value);
                if (!mode) {
                    return {std::nullopt, name + " " + inQuotes(excerpt(value)) +
                                              ": неизвестный режим; укажите fixed, lfm или direct."};
                }
                request.mode = *mode;
                break;
            }
            case InputKind::Number:
                // Number texts are stored as given; the planner judges them when the press is
                // computed.
                request.inputs.*(row->field) = value;
                break;
            case InputKind::List: {
                Resolved r = resolveListItem(row->key.list, value, name);
                if (!r.ok()) return {std::nullopt, r.error};
                request.inputs.*(row->field) = std::move(r.text);
                break;
            }
        }
    }
    return {request, {}};
}

namespace {

// The press of a request as a script face makes it (either decimal separator read, ',' written back). A
// refusal that names a box gives the input the user typed for it first, `prefix` and its key and the text
// the press read («--fpd «0,000001»: Недопустимое значение «Частота ФД, МГц»: …»), then the window's message.
chip::WriteDataPlan pressOf(const WriteDataRequest& request, std::string_view prefix) {
    // Either separator is read and kPressDecimalSeparator is written back.
    chip::WriteDataPlan plan = chip::PlanWriteData(request.inputs, request.mode, kPressDecimalSeparator);
    // A success, or a refusal that names no box, is returned unchanged.
    if (plan.ok() || !plan.errorBox) return plan;
    const std::string_view control = chip::boxControlName(*plan.errorBox);
    // The first row with the failing control and a field gets the prefix; the mode row has no
    // field and is skipped. For example prefix "--" and key "fpd" produce "--fpd «…»: " ahead of
    // the planner's message.
    for (const KeyRow& row : keyRows()) {
        if (row.key.control != control || !row.field) continue;
        plan.error = std::string(prefix) + std::string(row.key.key) + " " +
                     inQuotes(excerpt(request.inputs.*(row.field))) + ": " + plan.error;
        break;
    }
    return plan;
}

}  // namespace

Press computePress(const WriteDataRequest& request, std::string_view prefix) {
    Press press;
    press.request = request;
    press.plan = pressOf(request, prefix);
    press.error = press.plan.error;
    // The report is built only for a successful press; a refusal leaves it default and carries
    // only the error.
    if (press.plan.ok()) press.report = makePlanReport(press.plan, request.mode);
    return press;
}

Press computePress(std::span<const std::pair<std::string, std::string>> given, std::string_view prefix) {
    const RequestResult made = makeRequest(given, prefix);
    // A refused request gives a Press whose error alone is set; the request and plan stay default.
    if (!made.ok()) {
        Press refused;
        refused.error = made.error;
        return refused;
    }
    return computePress(*made.request, prefix);
}

PlanReport makePlanReport(const chip::WriteDataPlan& plan, chip::Mode mode) {
    PlanReport r;
    r.mode = mode;
    r.profile = plan.profile;
    // fixedInputs holds Fref, Fpd and Fout as the press read them, in that order.
    r.frefMHz = plan.fixedInputs[0];
    r.fpdRequestedMHz = plan.fixedInputs[1];
    r.foutRequestedMHz = plan.fixedInputs[2];
    if (plan.fixed) {
        const chip::FixedPlan& f = *plan.fixed;
        r.R = f.R;
        r.fpdMHz = f.fpd;
        r.N = f.N;
        r.frac = f.frac;
        r.prescalerCode = f.prescalerCode;
        r.lowBand = f.lowBand;
        r.foutActualMHz = f.foutActual;
    }
    if (plan.direct) {
        const chip::DirectPlan& d = *plan.direct;
        r.direct = DirectReport{d.refDivCode, d.fpdDirect, d.nDirect};
        // A DIRECT part replaces the actual output frequency, so the error below compares against
        // the DIRECT output.
        r.foutActualMHz = d.foutDirect;
    }
    // The difference is taken in MHz and turned into Hz: an actual 2450.7000004 against 2450.7
    // gives about +0.4 Hz.
    r.foutErrorHz = (r.foutActualMHz - r.foutRequestedMHz) * 1e6;
    if (plan.lfm) {
        const chip::LfmPlan& l = *plan.lfm;
        const double fpd = fpdOf(plan);
        SweepReport s;
        s.deviationMHzRequested = plan.lfmInputs[0];
        s.stepKHzRequested = plan.lfmInputs[1];
        s.durationUsRequested = plan.lfmInputs[2];
        s.stepWord = l.stepWord;
        s.steps = l.sweepSteps;
        s.dwellCycles = l.dwell;
        // One unit of the step word is Fpd / (16 x 65535) MHz.
        s.stepKHz = l.stepWord * fpd * 1000.0 / (16.0 * 65535.0);
        s.deviationMHz = l.sweepSteps * s.stepKHz / 1000.0;
        // Cycles divided by Fpd in MHz give microseconds: 50 cycles at 25 MHz are 2 µs. With no
        // fixed part Fpd is 0, and the dwell is reported as 0 instead of dividing.
        s.dwellUs = fpd > 0 ? l.dwell / fpd : 0;
        s.durationUs = l.sweepSteps * s.dwellUs;
        s.repeat = l.repeat != 0;
        s.down = l.down != 0;
        r.sweep = s;
    }
    for (const chip::PacketBytes& p : plan.packets) {
        r.packets.push_back(p);
        // Word packets are four bytes led by 0x0F; the other three bytes form the word, whose top
        // four bits are its address.
        if (p.count == 4 && p.bytes[0] == 0x0F) {
            const chip::RegisterWord w = chip::wordFromBytes(p.bytes[1], p.bytes[2], p.bytes[3]);
            const auto address = static_cast<std::uint8_t>(w >> 20);
            r.words.push_back({address, w});
            // If several R07 words are present, the last one sets the trigger.
            if (address == 0x7) r.trigger = static_cast<int>(w & 1u);
        }
    }
    // The last text written into each box is what the box shows after the press.
    for (const chip::TextWrite& w : plan.writes) {
        // Each box keeps the place of its first write and the text of its last one.
        auto it = std::find_if(r.texts.begin(), r.texts.end(),
                               [&](const chip::TextWrite& t) { return t.box == w.box; });
        if (it == r.texts.end()) {
            r.texts.push_back(w);
        } else {
            it->text = w.text;
        }
    }
    return r;
}

std::string registerName(std::uint8_t address) {
    char s[8];
    // Two uppercase hex digits: address 0xC gives "R0C".
    std::snprintf(s, sizeof s, "R%02X", static_cast<unsigned>(address));
    return s;
}

std::optional<std::uint8_t> parseRegisterName(std::string_view name) {
    // Only names of chip::kRegisters rows are accepted, so the match is exact and in uppercase.
    for (const chip::RegisterInfo& reg : chip::kRegisters) {
        if (registerName(reg.address) == name) return reg.address;
    }
    return std::nullopt;
}

std::string wordAddressMismatch(std::uint8_t address, chip::RegisterWord word) {
    // For example R02 with word 300090 has own address 3, and the message reports address 03 in
    // place of 02.
    const auto own = static_cast<std::uint8_t>(word >> 20);
    if (own == address) return {};
    const std::string name = registerName(address);
    return name + ": слово " + wordText(word) + " начинается с адреса " + registerName(own).substr(1) +
           ", а не " + name.substr(1) + ".";
}

namespace {

/// Byte 1 values the board reads as its own commands rather than as a word for R00.
std::string_view boardCommand(std::uint8_t byte1) {
    switch (byte1) {
        case 0x01:
            return "питание микросхемы отключено";
        case 0x02:
            return "питание микросхемы включено";
        case 0x04:
            return "выводы DIRECT заданы";
        case 0x05:
            return "плата передана внешнему управлению DIRECT";
        default:
            return {};
    }
}

std::string twoDigitProfile(chip::RegisterWord word) {
    // Bits 14 to 18 of the word are read as the profile number, which is 0 to 31.
    return twoDigits(static_cast<int>((word >> 14) & 0x1F));
}

}  // namespace

std::string profileWordRefusal(int profile, std::uint8_t address, chip::RegisterWord word) {
    // For R00 the top nibble is 0, so byte 1 is the first data digit: a word such as 010000 or
    // 050000 is refused.
    if (address == 0x0 && !boardCommand(static_cast<std::uint8_t>(word >> 16)).empty()) {
        return "R00: слово " + inQuotes(wordText(word)) + " плата примет за команду 0F " +
               wordText(word).substr(0, 2) +
               " (питание или выводы DIRECT), а не за регистр: старшая цифра данных R00 здесь не может быть "
               "1, 2, "
               "4 или 5.";
    }
    if (address == 0x9) {
        return "R09: слово активного профиля; это выбор микросхемы, а не содержимое профиля: оно включило бы "
               "профиль " +
               twoDigitProfile(word) + ".";
    }
    if (address == 0x7) {
        // The allowed word is this profile's write-profile word with trigger 0, or the same word
        // with bit 0 set; any other bit difference is refused.
        const chip::RegisterWord own = chip::writeProfileWord(profile, 0);
        if ((word & ~chip::RegisterWord{1}) != own) {
            return "R07: слово " + inQuotes(wordText(word)) +
                   " может только выбирать свой профиль: " + wordText(own) + " или " + wordText(own | 1) +
                   " (внешний запуск); это направило бы слова в профиль " + twoDigitProfile(word) + ".";
        }
    }
    return {};
}

// This only describes the word for display. It is empty for other addresses and for R00 words that
// the board does not read as commands.
std::string rawWordEffect(std::uint8_t address, chip::RegisterWord word) {
    if (address == 0x0) return std::string(boardCommand(static_cast<std::uint8_t>(word >> 16)));
    if (address == 0x9) return "включён профиль " + twoDigitProfile(word);
    if (address == 0x7) return "следующие слова идут в профиль " + twoDigitProfile(word);
    return {};
}

std::string RegisterRows::add(std::uint8_t address, chip::RegisterWord word) {
    // Addresses are checked before duplicates. A repeated address is refused and its first word
    // stays.
    if (std::string error = wordAddressMismatch(address, word); !error.empty()) return error;
    if (!rows_.emplace(address, word).second) return "Регистр " + registerName(address) + " указан дважды.";
    return {};
}

std::vector<chip::RegisterWord> RegisterRows::inWriteOrder() const {
    std::vector<chip::RegisterWord> words;
    // Words go out in kRowWriteOrder; a stored address missing from that order is never returned.
    for (std::uint8_t a : kRowWriteOrder) {
        if (const auto it = rows_.find(a); it != rows_.end()) words.push_back(it->second);
    }
    return words;
}

std::string wordText(chip::RegisterWord word) {
    char s[16];
    // Only the low 24 bits are shown, as six uppercase digits: 0x200090 gives "200090".
    std::snprintf(s, sizeof s, "%06X", static_cast<unsigned>(word & 0xFFFFFFu));
    return s;
}

std::optional<chip::RegisterWord> parseWordText(std::string_view text) {
    // Exactly six hex digits in either case: "20009" and "0x2000" are refused, and "20009a" gives
    // 0x20009A.
    if (text.size() != 6) return std::nullopt;
    chip::RegisterWord w = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        w = (w << 4) | static_cast<chip::RegisterWord>(d);
    }
    return w;
}

std::string packetText(const chip::PacketBytes& packet) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < packet.count; ++i) {
        // Each byte becomes two uppercase hex digits with single spaces between bytes: bytes 0x0F,
        // 0x20 give "0F 20".
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(packet.bytes[i]));
        if (i) s += ' ';
        s += b;
    }
    return s;
}

namespace {

/// `v` rounded to `decimals` places after the separator, as the window writes numbers.
std::string rounded(double v, int decimals, char separator) {
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale) / scale;
    // Mapping r == 0 to 0.0 turns a rounded -0.0 into 0, so a tiny negative value never prints
    // with a minus sign.
    return chip::FormatGeneral(r == 0 ? 0.0 : r, separator);
}

/// The output frequency to the hertz and how far it is from the one asked for, to a tenth of a hertz.
std::string frequencyText(const PlanReport& r, char separator) {
    // The error is rounded to a tenth of a hertz first, so anything under 0.05 Hz reads as exact.
    // A positive error gets an explicit '+', and a negative one keeps the minus its formatting
    // gives.
    const double error = std::round(r.foutErrorHz * 10.0) / 10.0;
    const std::string off =
        error == 0 ? "точно" : (error > 0 ? "+" : "") + rounded(error, 1, separator) + " Гц";
    return rounded(r.foutActualMHz, 6, separator) + " МГц (" + off + ")";
}

/// A count with its noun in the Russian form the count asks for: 1 слово, 3 слова, 11 слов.
std::string counted(int count, const char* one, const char* few, const char* many) {
    // 11 to 14 take the many form before the last digit is looked at: 1 слово, 3 слова, 11 слов,
    // 21 слово, 112 слов.
    const int lastTwo = count % 100, last = count % 10;
    const char* noun = (lastTwo >= 11 && lastTwo <= 14) ? many
                       : last == 1                      ? one
                       : (last >= 2 && last <= 4)       ? few
                                                        : many;
    return std::to_string(count) + " " + noun;
}

}  // namespace

std::string wordsText(int count) {
    return counted(count, "слово", "слова", "слов");
}

std::string writeSummary(const PlanReport& r, int wordsSent, char separator) {
    if (r.direct) {
        // The reference divider is reported as 2 to the power of its code: code 3 gives 8.
        return "Выводы DIRECT: делитель ОГ " + std::to_string(1 << r.direct->refDivCode) + ", делитель N " +
               std::to_string(r.direct->divider) + "; частота " + frequencyText(r, separator);
    }
    std::string s = "Профиль " + twoDigits(r.profile) + ": записано " + wordsText(wordsSent) + "; ";
    // A fixed press reports only its frequency. An LFM press reports the start frequency, then
    // step size, step count, dwell per step and the whole pass.
    if (!r.sweep) return s + "частота " + frequencyText(r, separator);
    const SweepReport& w = *r.sweep;
    return s + "начальная частота " + frequencyText(r, separator) + "; шаг " +
           rounded(w.stepKHz, 4, separator) + " кГц, " + counted(w.steps, "шаг", "шага", "шагов") + " по " +
           rounded(w.dwellUs, 3, separator) + " мкс, проход " + rounded(w.durationUs, 3, separator) + " мкс";
}

}  // namespace ops
