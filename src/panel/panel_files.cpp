// The window's menu: a profile file opened into the window or the press it would send saved into one, and
// the board the window talks to. A file goes through the checks and the safe write pll-ctl's apply and
// dump use, so a file the window writes is one pll-ctl takes as it stands, and the reverse.
#include <algorithm>
#include <filesystem>

#include "chip/numeric_text.h"
#include "chip/register_words.h"
#include "link/board_list.h"
#include "ops/output_file.h"
#include "ops/profile_file.h"
#include "ops/request.h"
#include "panel/panel_logic.h"
#include "panel/state_map.h"
#include "regmap/register_map.h"

namespace panel {

namespace {

// Filter name, pattern and extension go into every file dialog through dialogOf, so opening and
// saving offer the same kind of file.
constexpr std::string_view kFilterName = "Файлы профилей (*.json)";
constexpr std::string_view kFilePattern = "*.json";
constexpr std::string_view kFileExtension = "json";
// Offered as the save name only while the window has used no file yet; after that, the name of
// currentFile_ is offered instead.
constexpr std::string_view kDefaultFileName = "profiles.json";
// Register map rows with a meaning of their own: row 07 is the write-profile word, whose bits
// 14..18 carry the profile number, and row 09 sets the running profile.
constexpr std::uint8_t kWriteProfileRow = 0x7;
constexpr std::uint8_t kActiveProfileRow = 0x9;

/// A menu entry.
MenuEntry entryOf(unsigned id, std::string text, bool enabled = true, bool checked = false) {
    // Fills the entry field by field; shortcut and key keep their defaults unless commandOf sets
    // them.
    MenuEntry e;
    e.id = id;
    e.text = std::move(text);
    e.enabled = enabled;
    e.checked = checked;
    return e;
}

// A file command carries its shortcut text and an upper-case letter, which shortcutPressed
// compares against.
MenuEntry commandOf(unsigned id, std::string_view text, std::string shortcut, char key) {
    MenuEntry e = entryOf(id, std::string(text));
    e.shortcut = std::move(shortcut);
    e.key = key;
    return e;
}

// The folder is whatever fileUsed last recorded; a file name is passed only for a save dialog, as
// the offered name.
FileDialogRequest dialogOf(std::string title, std::string folder, std::string name = {}) {
    FileDialogRequest r;
    r.title = std::move(title);
    r.folder = std::move(folder);
    r.fileName = std::move(name);
    r.filterName = std::string(kFilterName);
    r.pattern = std::string(kFilePattern);
    r.extension = std::string(kFileExtension);
    return r;
}

// Keeps only the last path component, round-tripped through the UTF-8 helpers, for status lines
// and questions.
std::string fileName(const std::string& path) {
    return ops::pathToUtf8(ops::pathFromUtf8(path).filename());
}

/// A number's text with `separator` as its decimal separator; a strict number has at most one.
std::string withSeparator(std::string text, char separator) {
    // Every comma and every point becomes the separator: with '.', "2400,5" becomes "2400.5". A
    // text holding both kinds keeps two separators.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ',' || c == '.'; }, separator);
    return text;
}

// Any mode text other than the LFM mode's name reads as fixed frequency.
std::string modeWords(std::string_view mode) {
    if (mode == ops::modeName(chip::Mode::Lfm)) return "ЛЧМ";
    return "фиксированная частота";
}

// The entry's own pairs are searched first, and the first match wins. A key the file leaves out
// gets its input's default text, and a key no input knows gets an empty string.
std::string planValue(const ops::ProfileEntry& entry, std::string_view key) {
    for (const auto& [k, v] : entry.plan) {
        if (k == key) return v;
    }
    const ops::InputKey* input = ops::findInputKey(key);
    return input ? ops::defaultText(*input) : std::string();
}

/// How the choice among a file's profiles names one: its number, what it holds, its comment.
std::string entryLine(const ops::ProfileEntry& entry) {
    // A plan entry shows its mode and Fout, taken through planValue so that missing keys show
    // defaults. A register entry lists its addresses in the order its map iterates.
    std::string line = "Профиль " + ops::twoDigits(entry.profile) + " — ";
    if (entry.isPlan) {
        line += modeWords(planValue(entry, "mode")) + ", Fout " + planValue(entry, "fout") + " МГц";
    } else {
        line += "слова регистров:";
        for (const auto& [address, word] : entry.registers) line += " R" + regmap::addressText(address);
    }
    if (!entry.comment.empty()) line += " — " + entry.comment;
    return line;
}

/// What a file holds, for the status line and the questions: "профиль 05", "профили 00, 03, 05".
std::string profileNumbers(const std::vector<int>& profiles) {
    // The singular word is used only for exactly one number. The caller passes only a non-empty
    // list of the other profiles.
    std::string text = profiles.size() == 1 ? "профиль " : "профили ";
    for (std::size_t i = 0; i < profiles.size(); ++i) text += (i ? ", " : "") + ops::twoDigits(profiles[i]);
    return text;
}

}  // namespace

// menu() and shortcutPressed both build the file commands here, so a letter and its menu entry
// reach the same id.
std::vector<MenuEntry> PanelLogic::commands() {
    return {commandOf(kOpenFileCommand, kOpenFileText, "Ctrl+O", 'O'),
            commandOf(kSaveFileCommand, kSaveFileText, "Ctrl+S", 'S')};
}

std::vector<MenuEntry> PanelLogic::menu() {
    std::vector<MenuEntry> entries = commands();
    MenuEntry boards = entryOf(0, std::string(kBoardMenuText));
    // The library is the worker's while a press runs: the list read last stands, and no board is chosen.
    const bool busy = press_.has_value();
    std::optional<std::vector<boardlink::AttachedBoard>> listed;
    if (busy) {
        listed = listedBoards_;
    } else {
        // A boardSource_ replaces the USB listing when set. A nullopt result from either is taken
        // as the library being unavailable.
        listed = boardSource_ ? boardSource_() : std::optional(boardlink::listBoards(board_.usb()));
        listedBoards_ = listed.value_or(std::vector<boardlink::AttachedBoard>{});
        // Only the first kMaxListedBoards boards get entries, and therefore command ids.
        if (listedBoards_.size() > kMaxListedBoards) listedBoards_.resize(kMaxListedBoards);
    }
    // When busy, `listed` is a copy of listedBoards_ and never nullopt, so the library notice only
    // follows a fresh listing.
    if (!listed) {
        boards.submenu.push_back(entryOf(0, "Библиотека USB не загружена: плат не видно", false));
    } else if (listedBoards_.empty()) {
        boards.submenu.push_back(entryOf(0, "Платы не подключены", false));
    }
    const std::string& chosen = board_.chosenSerial();
    for (std::size_t k = 0; k < listedBoards_.size(); ++k) {
        const boardlink::AttachedBoard& b = listedBoards_[k];
        std::string text = b.serial.empty() ? "(серийный номер не прочитан)" : b.serial;
        if (!b.description.empty()) text += " — " + b.description;
        // Without a serial number chosen the window talks to device 0.
        const bool inUse = chosen.empty() ? b.index == 0 : b.serial == chosen;
        // Board k gets id kFirstBoardCommand + k·kBoardCommandStep, which menuChosen inverts. A
        // board without a serial is shown but disabled, because boards are chosen by serial.
        boards.submenu.push_back(entryOf(kFirstBoardCommand + kBoardCommandStep * static_cast<unsigned>(k),
                                         std::move(text), !busy && !b.serial.empty(), inUse));
    }
    entries.push_back(std::move(boards));
    return entries;
}

void PanelLogic::menuChosen(unsigned id) {
    Entered entered(*this);
    if (id == kOpenFileCommand) return openFileAsked();
    if (id == kSaveFileCommand) return saveFileAsked();
    // Ids off the board grid are ignored. With a step of 2, an odd offset from kFirstBoardCommand
    // matches nothing; offset 4 gives k = 2.
    if (id < kFirstBoardCommand || (id - kFirstBoardCommand) % kBoardCommandStep != 0) return;
    const std::size_t k = (id - kFirstBoardCommand) / kBoardCommandStep;
    // k indexes the listing of the last menu() call, so an index beyond it, or a board without a
    // serial, is ignored.
    if (k >= listedBoards_.size() || listedBoards_[k].serial.empty()) return;
    const std::string& chosen = board_.chosenSerial();
    // The board in use chosen again: nothing changes.
    if (chosen.empty() ? listedBoards_[k].index == 0 : listedBoards_[k].serial == chosen) return;
    switchBoard(listedBoards_[k].serial);
}

bool PanelLogic::shortcutPressed(char letter) {
    // Lower-case ASCII letters are upcased, so 'o' and 'O' both reach the open command. Other
    // characters compare as they are.
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    for (const MenuEntry& e : commands()) {
        if (e.key == upper) {
            menuChosen(e.id);
            return true;
        }
    }
    return false;
}

// The checks run in order: an open message first, then a running press, then a closing window. An
// empty result lets the command go ahead.
std::string PanelLogic::menuNotNow(std::string_view entryText) const {
    const std::string chosen = ops::inQuotes(entryText);
    if (depth_ > 1) return "Команда " + chosen + " не выполнена: сначала закройте сообщение.";
    if (press_)
        return "Команда " + chosen + " не выполнена: плата ещё занята нажатием " +
               ops::inQuotes(press_->caption) + ".";
    if (unloaded_) return "Команда " + chosen + " не выполнена: окно закрывается.";
    return {};
}

void PanelLogic::chooseBoard(const std::string& serial) {
    Entered entered(*this);
    switchBoard(serial);
}

void PanelLogic::switchBoard(const std::string& serial) {
    // Refused in the same cases as the file commands. An empty serial means the first attached
    // board, as menu() marks it.
    if (std::string why = menuNotNow(kBoardMenuText); !why.empty()) return setStatus(std::move(why));
    board_.setChosenSerial(serial);
    titleChanged();
    setStatus(serial.empty() ? std::string("Выбрана первая подключённая плата")
                             : "Выбрана плата " + ops::inQuotes(serial));
}

void PanelLogic::fileUsed(const std::string& path) {
    // These two feed the next dialog's offered name and folder. The title is refreshed as well.
    currentFile_ = path;
    lastFolder_ = ops::pathToUtf8(ops::pathFromUtf8(path).parent_path());
    titleChanged();
}

void PanelLogic::titleChanged() {
    // Without a view there is no title to update.
    if (view_) view_->setTitle(windowTitle());
}

void PanelLogic::openFileAsked() {
    if (std::string why = menuNotNow(kOpenFileText); !why.empty()) return setStatus(std::move(why));
    // Without dialogs_ no path can be asked for, so the command only reports that.
    if (!dialogs_) return setStatus("Команда " + ops::inQuotes(kOpenFileText) + " здесь не выполняется.");
    const std::optional<std::string> path =
        dialogs_->askOpenPath(dialogOf("Открыть файл профилей", lastFolder_));
    if (path) openPath(*path);
}

// Entry point for a path given from outside: the same refusal check as the menu, then openPath.
// Returns whether the window took the file.
bool PanelLogic::openFile(const std::string& path) {
    Entered entered(*this);
    if (std::string why = menuNotNow(kOpenFileText); !why.empty()) {
        setStatus(std::move(why));
        return false;
    }
    return openPath(path);
}

bool PanelLogic::openPath(const std::string& path) {
    // The checks pll-ctl apply makes, with its messages: a refused file leaves the window as it was.
    ops::ParsedFile parsed = ops::loadProfileFile(ops::pathFromUtf8(path));
    if (parsed.ok()) {
        if (std::string refusal = ops::validateProfileFile(*parsed.file); !refusal.empty())
            parsed = {std::nullopt, std::move(refusal)};
    }
    if (!parsed.ok()) {
        messages_.showMessage(parsed.error);
        return false;
    }
    const ops::ProfileFile& file = *parsed.file;
    // A single profile is taken without a question.
    const ops::ProfileEntry* chosen = &file.profiles.front();
    if (file.profiles.size() > 1) {
        // The profile «Запись в профиль» names comes first, as the one the user most likely means.
        std::vector<const ops::ProfileEntry*> order;
        const auto current = chip::ParseProfileNumber(text("CBoxRecP"));
        for (const ops::ProfileEntry& e : file.profiles) {
            // Profiles 00, 03 and 05, with the record-profile list on 05, are offered as 05, 00,
            // 03.
            if (current && e.profile == *current)
                order.insert(order.begin(), &e);
            else
                order.push_back(&e);
        }
        std::vector<std::string> items;
        for (const ops::ProfileEntry* e : order) items.push_back(entryLine(*e));
        // Without dialogs_, a file with several profiles cannot be chosen from, so it is refused
        // without a message.
        if (!dialogs_) return false;
        const std::optional<int> picked = dialogs_->chooseItem(
            "Открыть файл профилей",
            "В файле " + ops::inQuotes(fileName(path)) + " несколько профилей. Какой открыть?", items);
        // The pick indexes `order`, not file.profiles, so the profile moved to the front maps back
        // correctly. A cancel or an out-of-range index leaves the window as it was.
        if (!picked || *picked < 0 || *picked >= static_cast<int>(order.size())) return false;
        chosen = order[static_cast<std::size_t>(*picked)];
    }
    const ops::ProfileEntry& entry = *chosen;
    std::string what;
    if (entry.isPlan) {
        // The mode button is pressed first, so the layout and lists are that mode's before the
        // values are written into them.
        const std::string mode = planValue(entry, "mode");
        if (mode == ops::modeName(chip::Mode::Lfm))
            BtnLFM_Click();
        else
            BtnF1_Click();
        const char separator = decimalSeparator();
        // The reference box keeps a text of its own only with the external reference ticked.
        const std::string fref = withSeparator(planValue(entry, "fref"), separator);
        const ops::InputKey* frefKey = ops::findInputKey("fref");
        // The external reference is ticked when the file's fref differs from the default. Both are
        // compared with the same separator, so "50.5" and "50,5" count as equal. With no fref
        // input known, it is left unticked.
        setChecked("CBoxExtREF", frefKey && fref != withSeparator(ops::defaultText(*frefKey), separator));
        // Mode is set by the button above, and the record profile comes from entry.profile. Every
        // other input is filled, LFM-only ones included: numbers get the window's separator, and
        // lists are set by text.
        for (const ops::InputKey& key : ops::inputKeys()) {
            if (key.kind == ops::InputKind::Mode ||
                (key.kind == ops::InputKind::List && key.list == ops::ListId::RecProfile))
                continue;
            const std::string value = planValue(entry, key.key);
            if (key.kind == ops::InputKind::Number)
                setText(key.control, withSeparator(value, separator));
            else
                setListText(key.control, value);
        }
        setListText("CBoxRecP", ops::twoDigits(entry.profile));
        what = modeWords(mode);
    } else {
        // A register-word entry opens the register map view.
        BtnREG_Click();
        const auto r07 = entry.registers.find(kWriteProfileRow);
        // The trigger is bit 0 of the file's row-07 word, or 0 without that row. A code with no
        // row in the trigger table leaves the list unchanged.
        const int trigger = r07 == entry.registers.end() ? 0 : static_cast<int>(r07->second & 1u);
        for (const chip::CodeRow& row : chip::kTriggerTable.rows) {
            if (row.code == trigger) {
                setListText("CBoxTrig", row.text);
                break;
            }
        }
        setListText("CBoxREG", "Профиль " + ops::twoDigits(entry.profile));
        StateMap map(*this);
        // Each word present is split into its high, middle and low bytes, so 0x12ABCD fills the
        // row with the bytes 0x12, 0xAB and 0xCD. Rows absent from the file keep their texts but
        // are unticked.
        for (std::uint8_t address : regmap::kRowOrder) {
            const auto it = entry.registers.find(address);
            if (it != entry.registers.end()) {
                const std::uint32_t w = it->second;
                map.setRowTexts(address, {boardlink::ByteToHex(static_cast<std::uint8_t>(w >> 16)),
                                          boardlink::ByteToHex(static_cast<std::uint8_t>(w >> 8)),
                                          boardlink::ByteToHex(static_cast<std::uint8_t>(w))});
            }
            // The write-profile word goes out from the profile list and the trigger list, as pll-ctl
            // sends it: its row is filled but left unticked, so that it is not sent a second time.
            setChecked("CBoxReg" + regmap::addressText(address),
                       it != entry.registers.end() && address != kWriteProfileRow);
        }
        what = "слова регистров";
    }
    // Reached only when a file is taken, so the remembered file and folder always name a file that
    // opened.
    fileUsed(path);
    setStatus("Открыт файл " + ops::inQuotes(fileName(path)) + ": профиль " + ops::twoDigits(entry.profile) +
              " (" + what + "); плате ничего не отправлено");
    return true;
}

void PanelLogic::saveFileAsked() {
    if (std::string why = menuNotNow(kSaveFileText); !why.empty()) return setStatus(std::move(why));
    if (!dialogs_) return setStatus("Команда " + ops::inQuotes(kSaveFileText) + " здесь не выполняется.");
    // What goes into the file is settled before a file is asked for: a refusal asks nothing.
    ops::ProfileEntry entry;
    // The register map counts as shown while BtnREG has the active colour.
    const bool map = control("BtnREG").backColor == ActiveButtonColor;
    const chip::Mode mode = currentMode();
    if (!map && mode == chip::Mode::Direct) {
        messages_.showMessage(
            "В режиме DIRECT профиль не записывается: частоту задают выводы микросхемы, и в файл "
            "профилей сохранять нечего. Сохраните настройку в режиме фиксированной частоты, ЛЧМ или из "
            "карты регистров.");
        return;
    }
    if (!map) {
        if (const std::string refusal = listRefusal(mode); !refusal.empty())
            return messages_.showMessage(refusal);
        const chip::WriteDataInputs in = writeDataInputs();
        // The plan is computed as BtnSave computes it, but nothing is sent; its error is shown as
        // a message.
        const chip::WriteDataPlan plan = chip::PlanWriteData(in, mode, decimalSeparator());
        if (!plan.ok()) return messages_.showMessage(plan.error);
        entry.isPlan = true;
        entry.profile = plan.profile;
        // Each input is stored by key. The mode is stored by name. A number takes the text the
        // press would write back into its box, with the press separator, so the file does not
        // depend on the window's decimal separator.
        for (const ops::InputKey& key : ops::inputKeys()) {
            if (key.kind == ops::InputKind::Mode) {
                entry.plan.emplace_back(std::string(key.key), std::string(ops::modeName(mode)));
                continue;
            }
            if (key.kind == ops::InputKind::List && key.list == ops::ListId::RecProfile) continue;
            // The inputs only an LFM press reads stay out of another mode's plan: they were not cleaned.
            if (key.lfmOnly && mode != chip::Mode::Lfm) continue;
            std::string value = text(key.control);
            if (key.kind == ops::InputKind::Number) {
                // The number the press sends, as it writes it back into the box.
                for (const chip::TextWrite& w : plan.writes) {
                    if (chip::boxControlName(w.box) == key.control) value = w.text;
                }
                value = withSeparator(value, ops::kPressDecimalSeparator);
            }
            entry.plan.emplace_back(std::string(key.key), std::move(value));
        }
    } else {
        // The trigger must be an exact list item: a row-07 word built from it must name a real
        // setting.
        const ops::Resolved trig = ops::exactListItem(ops::ListId::Trig, text("CBoxTrig"));
        if (!trig.ok()) return messages_.showMessage(trig.error);
        const int trigger = chip::kTriggerTable.codeFor(trig.text);
        const StateMap map(*this);
        auto rowTexts = [&map](std::uint8_t address) { return map.rowTexts(address); };
        auto ticked = [&map](std::uint8_t address) { return map.rowTicked(address); };
        // Every ticked row is checked before anything else, and the first refusal is shown.
        for (std::uint8_t a : regmap::kRowOrder) {
            if (!ticked(a)) continue;
            if (std::string refusal = regmap::rowRefusal(a, rowTexts(a)); !refusal.empty())
                return messages_.showMessage(refusal);
        }
        if (ticked(kActiveProfileRow)) {
            return messages_.showMessage(
                "Строка Reg09 выбирает работающий профиль и в файл профилей не записывается: снимите её "
                "флажок, чтобы сохранить профиль.");
        }
        auto word = [&](std::uint8_t a) {
            const regmap::RowTexts t = rowTexts(a);
            return regmap::hexWord(t[0] + t[1] + t[2]);
        };
        // The profile comes from a ticked row 07's bits 14..18, for example 0x01C000 >> 14 = 7,
        // giving profile 07. Otherwise it comes from the profile list, and failing both, the save
        // is refused.
        if (ticked(kWriteProfileRow)) {
            entry.profile = static_cast<int>((word(kWriteProfileRow) >> 14) & 0x1F);
        } else if (const auto listed = regmap::profileNumber(text("CBoxREG"))) {
            entry.profile = *listed;
        } else {
            return messages_.showMessage(regmap::badProfileMessage(text("CBoxREG")));
        }
        // Ticked rows other than row 07 are stored by address as full 24-bit words.
        for (std::uint8_t a : regmap::kRowOrder) {
            if (ticked(a) && a != kWriteProfileRow) entry.registers[a] = word(a);
        }
        // The write-profile word carries the trigger, and an entry holds at least one word.
        if (ticked(kWriteProfileRow)) {
            entry.registers[kWriteProfileRow] = word(kWriteProfileRow);
        } else if (trigger != 0 || entry.registers.empty()) {
            // When row 07 is unticked, a built word is added only for a non-zero trigger or an
            // otherwise empty entry. With trigger 0 and other rows present, the entry has no row
            // 07.
            entry.registers[kWriteProfileRow] = chip::writeProfileWord(entry.profile, trigger);
        }
    }
    // The entry is validated as a one-profile file before any path is asked for.
    if (std::string refusal = ops::validateProfileFile(ops::ProfileFile{{entry}, {}}); !refusal.empty())
        return messages_.showMessage(refusal);

    const std::string offered = currentFile_.empty() ? std::string(kDefaultFileName) : fileName(currentFile_);
    const std::optional<std::string> path =
        dialogs_->askSavePath(dialogOf("Сохранить в файл профилей", lastFolder_, offered));
    if (!path) return;
    const std::filesystem::path target = ops::pathFromUtf8(*path);
    const std::string name = ops::inQuotes(fileName(*path));
    // The target is checked before it is read or written; a refusal is shown with the file's name.
    if (std::string refusal = ops::checkOutputFile(target); !refusal.empty())
        return messages_.showMessage("Файл " + name + " не записан: " + refusal);
    ops::ProfileFile file;
    std::error_code ec;
    // With an error code, a failing check counts as "does not exist", and the target is then
    // written as a new file.
    if (std::filesystem::exists(target, ec)) {
        // An existing file keeps its other profiles and its comment; a file that is no profile file is
        // left alone rather than replaced.
        ops::ParsedFile existing = ops::loadProfileFile(target);
        if (!existing.ok())
            return messages_.showMessage("Файл " + name +
                                         " не записан: он не читается как файл профилей, "
                                         "и сохранение его не заменяет.\n" +
                                         existing.error);
        file = std::move(*existing.file);
        std::vector<int> others;
        bool holdsThis = false;
        // Counts the profiles that will survive, so the question can name them.
        for (const ops::ProfileEntry& e : file.profiles) {
            if (e.profile == entry.profile)
                holdsThis = true;
            else
                others.push_back(e.profile);
        }
        const std::string number = ops::twoDigits(entry.profile);
        std::string question = "Файл " + name + " уже есть. ";
        question += holdsThis ? "Запись профиля " + number + " в нём будет заменена"
                              : "В него будет добавлен профиль " + number;
        if (!others.empty()) question += "; " + profileNumbers(others) + " останутся как есть";
        question += ". Продолжить?";
        // A cancel leaves the existing file untouched.
        if (!dialogs_->confirm(question, "Сохранить в файл профилей")) return;
        // The first entry with the same number is replaced in place; a new profile is appended at
        // the end.
        auto same = std::find_if(file.profiles.begin(), file.profiles.end(),
                                 [&](const ops::ProfileEntry& e) { return e.profile == entry.profile; });
        if (same != file.profiles.end())
            *same = entry;
        else
            file.profiles.push_back(entry);
    } else {
        file.profiles.push_back(entry);
    }
    // The file is written whole through the atomic write. On an error, the message is shown and
    // currentFile_ keeps its old value.
    if (std::string error = ops::writeFileAtomically(target, ops::serializeProfileFile(file)); !error.empty())
        return messages_.showMessage(error);
    // Only a written file becomes the window's current file and folder.
    fileUsed(*path);
    setStatus("Профиль " + ops::twoDigits(entry.profile) + " сохранён в файл " + name);
}

}  // namespace panel
