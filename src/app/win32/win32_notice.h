#pragma once
// The real message box and the real end of the program on Windows, behind the link's notice interfaces.
#include <windows.h>

#include "link/user_notice.h"

namespace win32face {

/// MessageBoxW, modal to the window once it exists, one OK button and no icon; the application's
/// title when none is given. The UTF-8 texts are converted to UTF-16 here.
class Win32MessageSink final : public boardlink::MessageSink {
  public:
    /// The window the boxes are modal to.
    void setOwner(HWND owner) { owner_ = owner; }
    void showMessage(const std::string& text, const std::string& title = {}) override;

  private:
    HWND owner_ = nullptr;
};

/// Flushes what the program has written so far and ends the process at once.
class ProcessProgramEnd final : public boardlink::ProgramEnd {
  public:
    [[noreturn]] void endProgram(int exitCode) override;
};

}  // namespace win32face
