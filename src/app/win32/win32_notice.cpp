/*
 * Shows the link's messages in a Win32 message box modal to the owner window, and ends the process
 * once its output is flushed.
 */
#include "app/win32/win32_notice.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/win32/win32_text.h"

namespace win32face {

void Win32MessageSink::showMessage(const std::string& text, const std::string& title) {
    MessageBoxW(owner_, wide(text).c_str(), wide(title.empty() ? boardlink::kAppTitle : title).c_str(),
                MB_OK | MB_SETFOREGROUND);
}

void ProcessProgramEnd::endProgram(int exitCode) {
    std::cerr.flush();
    std::cout.flush();
    std::fflush(nullptr);
    // _Exit runs no destructors, atexit handlers or stream flushing, so the flushes above must
    // come first.
    std::_Exit(exitCode);
}

}  // namespace win32face
