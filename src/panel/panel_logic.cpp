// The window's state and the program's own changes to it, the user's events, the keyboard's order
// and the frame lines. The handlers live in panel_modes.cpp and panel_board.cpp.
#include "panel/panel_logic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chip/numeric_text.h"
#include "ops/output_file.h"

namespace panel {

namespace {

/// The first `limit` characters of a UTF-8 text (a character's continuation bytes stay with it).
std::string_view firstCharacters(std::string_view text, int limit) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == limit) return text.substr(0, i);
    }
    return text;
}

}  // namespace

std::string ClosingWording::text(const boardlink::FatalMessage& message) const {
    // A failed open ends the program too, but its message asks for a reconnect and says no more.
    if (message.cause == boardlink::FatalMessage::Cause::Open) return message.text();
    return message.failure + " Приложение закрывается. " + message.advice;
}

PanelLogic::PanelLogic(boardlink::BoardLink& board, boardlink::MessageSink& messages)
    : board_(board), messages_(messages), notices_(messages, board.programEnd()) {
    board_.setFatalWording(&closing_);
    // Whatever a request has to say waits in its outbox until it has let the board go.
    board_.setNotices(&notices_, &notices_);
    ops_.setProceed([this](int step, int steps) {
        if (stop_) return false;
        toUi([this, step, steps] {
            if (press_) {
                setStatus("«" + press_->caption + "»: отправлено " + std::to_string(step) + " из " +
                          std::to_string(steps) + "…");
            }
        });
        return true;
    });
    for (const ControlRow& row : controlTable()) {
        ControlState s;
        s.text = row.text;
        s.checked = row.flags & kChecked;
        s.visible = !(row.flags & kHidden);
        s.rect = row.rect;
        s.backColor = row.backColor;
        if (row.kind == Kind::List) {
            const auto item = std::find(row.items.begin(), row.items.end(), row.text);
            if (item != row.items.end()) s.selection = static_cast<int>(item - row.items.begin());
        }
        controls_.emplace(row.name, Entry{&row, std::move(s)});
    }
    const auto rows = lineTable();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LineRow& l = rows[i];
        lines_[i] = {l.name, LineState{l.x1, l.y1, l.x2, l.y2, l.color, l.visible}};
    }
    focused_ = "BtnF1";
}

PanelLogic::~PanelLogic() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    board_.setNotices(nullptr, nullptr);
    board_.setFatalWording(nullptr);
}

PanelLogic::Entry& PanelLogic::entry(std::string_view name) {
    const auto it = controls_.find(name);
    if (it == controls_.end()) {
        std::fprintf(stderr, "frmMain has no control named %.*s\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    return it->second;
}

const PanelLogic::Entry& PanelLogic::entry(std::string_view name) const {
    return const_cast<PanelLogic*>(this)->entry(name);
}

const ControlState& PanelLogic::control(std::string_view name) const {
    return entry(name).state;
}

// --- the user's events ---

void PanelLogic::click(std::string_view name) {
    struct Click {
        std::string_view button;
        void (PanelLogic::*handler)();
    };
    static constexpr Click kClicks[] = {
        {"BtnF1", &PanelLogic::BtnF1_Click},         {"BtnLFM", &PanelLogic::BtnLFM_Click},
        {"BtnDIRECT", &PanelLogic::BtnDIRECT_Click}, {"BtnREG", &PanelLogic::BtnREG_Click},
        {"BtnExit", &PanelLogic::BtnExit_Click},     {"BtnC1", &PanelLogic::BtnC1_Click},
        {"BtnSave", &PanelLogic::BtnSave_Click},     {"BtnAct", &PanelLogic::BtnAct_Click},
        {"BtnPWR", &PanelLogic::BtnPWR_Click},       {"BtnWrProf", &PanelLogic::BtnWrProf_Click},
        {"BtnRdProf", &PanelLogic::BtnRdProf_Click},
    };
    const Entry& e = entry(name);
    // A disabled button does nothing, whatever a face lets through. A hidden one still runs when the
    // program itself presses it (the self-test pair is hidden for good).
    if (e.row->kind != Kind::Button || !e.state.enabled) return;
    Entered entered(*this);
    if (name != "BtnExit") {
        if (std::string why = notNow(name); !why.empty()) return setStatus(std::move(why));
    }
    for (const Click& c : kClicks) {
        if (c.button == name) (this->*c.handler)();
    }
}

void PanelLogic::textEdited(std::string_view name, std::string_view text) {
    Entry& e = entry(name);
    if (e.row->kind != Kind::TextBox && e.row->kind != Kind::List) return;
    if (fillMapRow(name, text)) return;
    const std::string_view kept = e.row->maxLength > 0 ? firstCharacters(text, e.row->maxLength) : text;
    e.state.text = std::string(kept);
    // A face lets a map row's first box take more than its limit, for a pasted word; anything else
    // longer is cut back to the limit, and the box shows what the logic keeps.
    if (kept.size() != text.size() && view_) view_->setText(name, e.state.text);
}

bool PanelLogic::fillMapRow(std::string_view name, std::string_view text) {
    const Entry& e = entry(name);
    if (acceptedLength(*e.row) == e.row->maxLength || text.size() != 6 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    // "TxtR021" -> "TxtR02" + 1, 2, 3: a word copied from a register list fills its row at once.
    const std::string row(name.substr(0, name.size() - 1));
    for (int b = 0; b < 3; ++b)
        setText(row + std::to_string(b + 1), text.substr(2 * static_cast<std::size_t>(b), 2));
    return true;
}

void PanelLogic::listPicked(std::string_view name, int index) {
    Entry& e = entry(name);
    if (e.row->kind != Kind::List || index < 0 || index >= static_cast<int>(e.row->items.size())) return;
    e.state.selection = index;
    e.state.text = e.row->items[static_cast<std::size_t>(index)];
}

void PanelLogic::checkToggled(std::string_view name, bool checked) {
    Entry& e = entry(name);
    if (e.row->kind != Kind::CheckBox || e.state.checked == checked) return;
    Entered entered(*this);
    if (std::string why = notNow(name); !why.empty() && name == "CBoxExtDIRECT") {
        // Its mark is a request to the board: it stays as it was, and the face shows it so again.
        if (view_) view_->setChecked(name, e.state.checked);
        return setStatus(std::move(why));
    }
    e.state.checked = checked;
    runMarkHandler(name);
}

void PanelLogic::runMarkHandler(std::string_view name) {
    if (name == "CBoxExtDIRECT") {
        CBoxExtDIRECT_Click();
    } else if (name == "CBoxExtREF") {
        CBoxExtREF_Click();
    } else if (name == "ChkAll") {
        ChkAll_Click();
    }
}

void PanelLogic::focusEntered(std::string_view name) {
    if (controls_.find(name) != controls_.end()) focused_ = std::string(name);
}

bool PanelLogic::wheelTurned(std::string_view name, int notches) {
    const Entry& e = entry(name);
    if (e.row->kind != Kind::List || name != focused_ || !reachable(name)) return false;
    const int last = static_cast<int>(e.row->items.size()) - 1;
    // From a text that is no item, a turn toward the user starts at the first item.
    const int from = e.state.selection >= 0 ? e.state.selection : (notches < 0 ? -1 : 0);
    const int to = std::clamp(from - notches, 0, last);
    if (to != e.state.selection) setListText(name, e.row->items[static_cast<std::size_t>(to)]);
    return true;
}

bool PanelLogic::inSight(std::string_view name) const {
    const TwipsRect& r = control(name).rect;
    return r.left >= 0 && r.top >= 0 && r.left + r.width <= kClientWidth && r.top + r.height <= kClientHeight;
}

bool PanelLogic::reachable(std::string_view name) const {
    const ControlState& s = control(name);
    return s.visible && s.enabled && inSight(name);
}

bool PanelLogic::tab(bool forward) {
    // Parked controls keep their place in the order, so the order stays as designed; they are only
    // passed over, like the hidden and the disabled ones.
    const std::vector<std::string>& order = focusOrder();
    const int count = static_cast<int>(order.size());
    const auto at = std::find(order.begin(), order.end(), focused_);
    const int from = at == order.end() ? -1 : static_cast<int>(at - order.begin());
    for (int step = 1; step <= count; ++step) {
        const int i = from < 0 ? (forward ? step - 1 : count - step)
                               : ((from + (forward ? step : -step)) % count + count) % count;
        const std::string& candidate = order[static_cast<std::size_t>(i)];
        if (reachable(candidate)) {
            focused_ = candidate;
            if (view_) view_->setFocus(candidate);
            return true;
        }
    }
    return false;
}

bool PanelLogic::returnPressed(bool repeated) {
    const std::string button = focused_;
    if (button.empty() || entry(button).row->kind != Kind::Button || !reachable(button)) return false;
    if (!repeated) click(button);
    return true;
}

// --- what screen readers are told ---

bool PanelLogic::exposed(std::string_view name) const {
    return control(name).visible && inSight(name);
}

std::string PanelLogic::accessibleName(std::string_view name) const {
    const ControlRow& row = *entry(name).row;
    const std::string_view n = !row.labelledBy.empty()       ? std::string_view(text(row.labelledBy))
                               : !row.accessibleName.empty() ? std::string_view(row.accessibleName)
                                                             : std::string_view(text(name));
    // Label3's caption starts with a blank, and some run two together: a reader needs neither.
    std::string spoken;
    for (char c : n) {
        if (c == ' ' && (spoken.empty() || spoken.back() == ' ')) continue;
        spoken.push_back(c);
    }
    while (!spoken.empty() && spoken.back() == ' ') spoken.pop_back();
    return spoken;
}

std::string PanelLogic::accessibleDescription(std::string_view name) const {
    if (name == "BtnPWR") return std::string(stateOn(name) ? kPowerOffState : kPowerOnState);
    return entry(name).row->description;
}

bool PanelLogic::holdsState(std::string_view name) {
    return name == "BtnF1" || name == "BtnLFM" || name == "BtnDIRECT" || name == "BtnREG" || name == "BtnPWR";
}

bool PanelLogic::stateOn(std::string_view name) const {
    if (name == "BtnPWR") return text(name) == kPowerOnCaption;
    return holdsState(name) && control(name).backColor == ActiveButtonColor;
}

// --- the program's own changes ---

void PanelLogic::setText(std::string_view name, std::string_view text) {
    Entry& e = entry(name);
    e.state.text = std::string(text);
    if (view_) view_->setText(name, e.state.text);
}

void PanelLogic::setListText(std::string_view name, std::string_view text) {
    Entry& e = entry(name);
    const auto& items = e.row->items;
    const auto item = std::find(items.begin(), items.end(), text);
    if (item != items.end()) {
        e.state.selection = static_cast<int>(item - items.begin());
        if (view_) view_->setSelection(name, e.state.selection);
    }
    setText(name, text);
}

void PanelLogic::setChecked(std::string_view name, bool checked) {
    Entry& e = entry(name);
    // As a click would: the handler runs on every change of the mark, and not when it stays.
    if (e.state.checked == checked) return;
    e.state.checked = checked;
    if (view_) view_->setChecked(name, checked);
    runMarkHandler(name);
}

void PanelLogic::setEnabled(std::initializer_list<std::string_view> names, bool enabled) {
    std::vector<std::string_view> changed;
    for (std::string_view name : names) {
        Entry& e = entry(name);
        if (e.state.enabled == enabled) continue;
        e.state.enabled = enabled;
        changed.push_back(name);
    }
    leaveIfUnreachable();
    if (view_) {
        for (std::string_view name : changed) view_->setEnabled(name, enabled);
    }
}

void PanelLogic::setVisible(std::initializer_list<std::string_view> names, bool visible) {
    std::vector<std::string_view> changed;
    for (std::string_view name : names) {
        Entry& e = entry(name);
        if (e.state.visible == visible) continue;
        e.state.visible = visible;
        changed.push_back(name);
    }
    leaveIfUnreachable();
    if (view_) {
        for (std::string_view name : changed) view_->setVisible(name, visible);
    }
}

void PanelLogic::leaveIfUnreachable() {
    // The keyboard leaves a control that is hidden, disabled or parked under it, and before the face
    // hides or disables it: Qt would move it on its own, Win32 would leave it where typing changes a
    // box the user cannot see.
    if (!focused_.empty() && !reachable(focused_)) tab(true);
}

void PanelLogic::setLeft(std::string_view name, int left) {
    Entry& e = entry(name);
    if (e.state.rect.left == left) return;
    e.state.rect.left = left;
    if (view_) view_->setPosition(name, e.state.rect);
}

void PanelLogic::setTop(std::string_view name, int top) {
    Entry& e = entry(name);
    if (e.state.rect.top == top) return;
    e.state.rect.top = top;
    if (view_) view_->setPosition(name, e.state.rect);
}

void PanelLogic::setBackColor(std::string_view name, VbColor color) {
    Entry& e = entry(name);
    e.state.backColor = color;
    if (view_) view_->setBackColor(name, color);
}

void PanelLogic::placePanel(Panel panel, bool moved) {
    for (auto& [name, e] : controls_) {
        if (e.row->panel == panel) setLeft(name, moved ? e.row->movedLeft : e.row->rect.left);
    }
    leaveIfUnreachable();
}

// --- frame lines ---

LineState& PanelLogic::lineRef(std::string_view name) {
    for (auto& [lineName, state] : lines_) {
        if (lineName == name) return state;
    }
    std::fprintf(stderr, "frmMain has no line named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

const LineState& PanelLogic::line(std::string_view name) const {
    return const_cast<PanelLogic*>(this)->lineRef(name);
}

void PanelLogic::lineChanged(std::string_view name) {
    if (view_) view_->setLine(name, lineRef(name));
}

void PanelLogic::setFrameLeft(int x) {
    LineState& left = lineRef("Line2");
    left.x1 = left.x2 = x;
    lineRef("Line4").x2 = x;
    lineChanged("Line2");
    lineChanged("Line4");
}

void PanelLogic::setLineVisible(std::string_view name, bool visible) {
    lineRef(name).visible = visible;
    lineChanged(name);
}

// --- the self-test and the way out ---

void PanelLogic::BtnC1_Click() {
    // Two passes, because one can leave a separator in front ("x.5" -> ".5" -> "0.5").
    for (int pass = 0; pass < 2; ++pass) setText("Text1", chip::CleanNumberText(text("Text1")));
}

void PanelLogic::BtnExit_Click() {
    close();
}

void PanelLogic::Form_Unload() {
    if (unloaded_) return;
    // A press under way stops first, and the board is let go before the handle is closed: close()
    // does both and comes back here.
    if (press_) {
        close();
        return;
    }
    unloaded_ = true;
    board_.Unload();
    if (view_) view_->quit();
}

char PanelLogic::decimalSeparator() const {
    return view_ ? view_->decimalSeparator() : ',';
}

void PanelLogic::setStatus(std::string text) {
    status_ = std::move(text);
    if (view_) view_->setStatus(status_);
}

void PanelLogic::finish(const ops::Outcome& outcome, std::string done) {
    // On a bench of boards the line says which one took the press.
    if (outcome.ok() && !done.empty() && board_.serialsSeen().size() > 1)
        done += " (плата «" + board_.foundSerial() + "»)";
    setStatus(outcome.ok() ? std::move(done) : outcome.message);
}

std::string PanelLogic::windowTitle() const {
    const std::string& serial = board_.chosenSerial();
    std::string title = serial.empty() ? std::string(boardlink::kAppTitle)
                                       : std::string(boardlink::kAppTitle) + " — " + serial;
    if (!currentFile_.empty()) title += " — " + ops::pathToUtf8(ops::pathFromUtf8(currentFile_).filename());
    return title;
}

void PanelLogic::warn(std::string_view text) {
    messages_.showMessage(std::string(text), std::string(kWarningTitle));
}

}  // namespace panel
