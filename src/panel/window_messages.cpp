#include "panel/window_messages.h"

namespace panel {

void WindowMessages::libraryFailed(const boardlink::LoadFailure& failure) {
    boxes_.showMessage(boardlink::loadFailureMessage(failure));
    libraryFailureShown_ = true;
}

void WindowMessages::showMessage(const std::string& text, const std::string& title) {
    // Only the message right after the loader's report is the same press's absent board.
    const bool repeatsTheFailure = libraryFailureShown_ && text == boardlink::kMsgDeviceNotFound;
    libraryFailureShown_ = false;
    if (!repeatsTheFailure) boxes_.showMessage(text, title);
}

}  // namespace panel
