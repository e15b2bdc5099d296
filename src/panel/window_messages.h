#pragma once
// The window's messages on their way to the face's message boxes: one box per press, also when the USB
// library cannot be loaded.
#include <string>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/user_notice.h"

namespace panel {

class WindowMessages final : public boardlink::MessageSink {
  public:
    explicit WindowMessages(boardlink::MessageSink& boxes) : boxes_(boxes) {}

    /// The loader's report: the missing file or function, the system's text, and what that means for the
    /// board. The open that loaded the library then finds no board; its "Устройство не найдено." would
    /// only say the same again in a second box, so it is not shown.
    void libraryFailed(const boardlink::LoadFailure& failure);
    void showMessage(const std::string& text, const std::string& title = {}) override;

  private:
    boardlink::MessageSink& boxes_;
    bool libraryFailureShown_ = false;
};

}  // namespace panel
