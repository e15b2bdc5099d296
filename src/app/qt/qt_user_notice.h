#pragma once
// The real message box and the real end of the program, behind the link's two notice interfaces.
#include <QPointer>
#include <QWidget>

#include "link/user_notice.h"

namespace app {

/// Modal QMessageBox with no icon and one OK button; the application's title when none is given.
class QtMessageSink final : public boardlink::MessageSink {
  public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    /// The window the boxes are modal to (set once the window exists).
    void setParent(QWidget* parent) { parent_ = parent; }
    void showMessage(const std::string& text, const std::string& title = {}) override;

  private:
    QPointer<QWidget> parent_;
};

/// Flushes what the program has written so far and ends the process at once: no further handler,
/// no destructor, no library call.
class ProcessProgramEnd final : public boardlink::ProgramEnd {
  public:
    [[noreturn]] void endProgram(int exitCode) override;
};

}  // namespace app
