#pragma once
// The window's messages on their way to the face's message boxes: one box per press, also when the USB
// library cannot be loaded, and never while a request holds the board.
#include <functional>
#include <string>
#include <vector>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/user_notice.h"

namespace panel {

/// What a board request has to tell the user, kept while the request runs (and holds the board's lock)
/// and shown once it has let the board go, in the order it arose.
class Outbox {
  public:
    /// The outbox of the request running on this thread, or null when none is.
    static Outbox* current();

    /// Makes `outbox` this thread's current one for the guard's life.
    class Capture {
      public:
        explicit Capture(Outbox& outbox);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

      private:
        Outbox* previous_;
    };

    /// Keeps `show` (a box, or the end of the program after a fatal failure) for later.
    void add(std::function<void()> show) { kept_.push_back(std::move(show)); }
    /// Runs what was kept, in order, and empties the outbox.
    void showAll();
    bool empty() const { return kept_.empty(); }

  private:
    std::vector<std::function<void()>> kept_;
};

/// The link's and the operations' two ways to the user, as the window passes them on: straight to the
/// face on the UI thread, and into the running request's outbox while one runs.
class HeldNotices final : public boardlink::MessageSink, public boardlink::ProgramEnd {
  public:
    HeldNotices(boardlink::MessageSink& messages, boardlink::ProgramEnd& programEnd)
        : messages_(messages), programEnd_(programEnd) {}
    void showMessage(const std::string& text, const std::string& title = {}) override;
    void endProgram(int exitCode) override;

  private:
    boardlink::MessageSink& messages_;
    boardlink::ProgramEnd& programEnd_;
};

class WindowMessages final : public boardlink::MessageSink {
  public:
    explicit WindowMessages(boardlink::MessageSink& boxes) : boxes_(boxes) {}

    /// The loader's report: the missing file or function, the system's text, and what that means for the
    /// board. The open that loaded the library then finds no board; its "Устройство не найдено." would
    /// only say the same again in a second box, so it is not shown. Inside a request (the library loads
    /// at its first call) the report waits in the request's outbox.
    void libraryFailed(const boardlink::LoadFailure& failure);
    void showMessage(const std::string& text, const std::string& title = {}) override;

  private:
    boardlink::MessageSink& boxes_;
    bool libraryFailureShown_ = false;
};

}  // namespace panel
