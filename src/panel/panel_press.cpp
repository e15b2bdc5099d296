// A press that talks to the board, from its click to its last box: the request on one worker thread
// (or on the pressing thread where no face asked for one), its progress and view changes handed back
// to the UI thread in order, its boxes only once the board is let go, no second press meanwhile, and a
// close that stops it before its next packet.
#include "panel/panel_logic.h"

namespace panel {

namespace {

/// The four buttons whose whole job is a request to the board (BtnPWR, the fifth, too).
bool requestsTheBoard(std::string_view name) {
    return name == "BtnSave" || name == "BtnAct" || name == "BtnPWR" || name == "BtnWrProf" ||
           name == "BtnRdProf";
}

bool switchesMode(std::string_view name) {
    return name == "BtnF1" || name == "BtnLFM" || name == "BtnDIRECT" || name == "BtnREG";
}

std::string quoted(std::string_view caption) {
    return "«" + std::string(caption) + "»";
}

}  // namespace

void PanelLogic::runRequestsOnWorker(std::function<void()> wake) {
    wake_ = std::move(wake);
}

std::string PanelLogic::notNow(std::string_view name) const {
    const std::string pressed = quoted(text(name));
    // Only from a message box's nested loop (a posted click, an automation's Invoke): the handler that
    // showed the box has not finished yet.
    if (depth_ > 1) return "Нажатие " + pressed + " не выполнено: сначала закройте сообщение.";
    if (!press_) return {};
    const bool waits = requestsTheBoard(name) || name == "CBoxExtDIRECT" ||
                       (name == "BtnDIRECT" && control("CBoxExtDIRECT").checked) ||
                       (switchesMode(name) && press_->changesLayout);
    if (!waits) return {};
    return "Нажатие " + pressed + " не выполнено: плата ещё занята нажатием " + quoted(press_->caption) + ".";
}

void PanelLogic::startPress(std::string_view control, bool changesLayout, Request request, Then then) {
    press_ = Running{text(control), changesLayout, std::move(then)};
    stop_ = false;
    {
        std::lock_guard<std::mutex> lock(handOff_);
        result_.reset();
    }
    if (view_) view_->setBusy(true);
    setStatus(quoted(press_->caption) + ": связь с платой…");
    auto run = [this, request = std::move(request)] {
        ops::Outcome outcome;
        {
            Outbox::Capture capture(outbox_);
            outcome = request();
        }
        {
            std::lock_guard<std::mutex> lock(handOff_);
            result_ = std::move(outcome);
        }
        if (wake_) wake_();
    };
    if (!wake_) {
        run();
        deliver();
        return;
    }
    // The last press's thread has handed over its outcome and ended with it.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(std::move(run));
}

void PanelLogic::toUi(std::function<void()> change) {
    {
        std::lock_guard<std::mutex> lock(handOff_);
        handed_.push_back(std::move(change));
    }
    if (wake_) wake_();
}

void PanelLogic::deliver() {
    if (depth_ > 0 || unloaded_) return;
    std::vector<std::function<void()>> changes;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(handOff_);
        changes.swap(handed_);
        done = press_ && result_.has_value();
    }
    if (changes.empty() && !done) return;
    Entered entered(*this);
    for (const auto& change : changes) change();
    if (done) finishPress();
}

void PanelLogic::finishPress() {
    if (worker_.joinable()) worker_.join();
    std::vector<std::function<void()>> changes;
    ops::Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(handOff_);
        changes.swap(handed_);
        outcome = std::move(*result_);
        result_.reset();
    }
    for (const auto& change : changes) change();
    Running press = std::move(*press_);
    press_.reset();
    if (view_) view_->setBusy(false);
    outbox_.showAll();
    // A press stopped on the way out has said how far it got in the box just shown, and goes no further.
    if (press.then && !outcome.stopped) press.then(outcome);
}

void PanelLogic::afterEntries() {
    if (closePending_) {
        closePending_ = false;
        close();
        return;
    }
    deliver();
}

bool PanelLogic::close() {
    if (unloaded_) return true;
    if (depth_ > 0) {
        closePending_ = true;
        return false;
    }
    {
        Entered entered(*this);
        if (press_) {
            // Before its next packet: the transfer in flight is the longest the user waits.
            stopping_ = true;
            stop_ = true;
            if (worker_.joinable()) worker_.join();
            finishPress();
        }
        Form_Unload();
    }
    return true;
}

}  // namespace panel
