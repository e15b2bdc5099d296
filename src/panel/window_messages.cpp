#include "panel/window_messages.h"

namespace panel {

namespace {
thread_local Outbox* currentOutbox = nullptr;
}  // namespace

Outbox* Outbox::current() {
    return currentOutbox;
}

Outbox::Capture::Capture(Outbox& outbox) : previous_(currentOutbox) {
    currentOutbox = &outbox;
}

Outbox::Capture::~Capture() {
    currentOutbox = previous_;
}

void Outbox::showAll() {
    // A box's nested loop may run the window's code, which keeps nothing here: only a request adds.
    std::vector<std::function<void()>> kept;
    kept.swap(kept_);
    for (const auto& show : kept) show();
}

void HeldNotices::showMessage(const std::string& text, const std::string& title) {
    if (Outbox* outbox = Outbox::current()) {
        outbox->add([this, text, title] { messages_.showMessage(text, title); });
        return;
    }
    messages_.showMessage(text, title);
}

void HeldNotices::endProgram(int exitCode) {
    // After a fatal failure the link makes no further call, so the request ends on its own; the
    // program ends once its box has been shown.
    if (Outbox* outbox = Outbox::current()) {
        outbox->add([this, exitCode] { programEnd_.endProgram(exitCode); });
        return;
    }
    programEnd_.endProgram(exitCode);
}

void WindowMessages::libraryFailed(const boardlink::LoadFailure& failure) {
    if (Outbox* outbox = Outbox::current()) {
        outbox->add([this, failure] { libraryFailed(failure); });
        return;
    }
    boxes_.showMessage(boardlink::loadFailureMessage(failure));
    libraryFailureShown_ = true;
}

void WindowMessages::showMessage(const std::string& text, const std::string& title) {
    if (Outbox* outbox = Outbox::current()) {
        outbox->add([this, text, title] { showMessage(text, title); });
        return;
    }
    // Only the message right after the loader's report is the same press's absent board.
    const bool repeatsTheFailure = libraryFailureShown_ && text == boardlink::kMsgDeviceNotFound;
    libraryFailureShown_ = false;
    if (!repeatsTheFailure) boxes_.showMessage(text, title);
}

}  // namespace panel
