#pragma once
// The Win32 window's file dialogs and questions, behind the window logic's FileDialogs: the system's
// open and save dialogs with Unicode paths, a Да/Нет box, and a small list to choose one of a file's
// profiles.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "panel/window_files.h"

namespace win32face {

class Win32FileDialogs final : public panel::FileDialogs {
  public:
    /// The dialogs' owner: the window, which they keep from taking input while they are up.
    explicit Win32FileDialogs(HWND owner) : owner_(owner) {}

    std::optional<std::string> askOpenPath(const panel::FileDialogRequest& request) override;
    std::optional<std::string> askSavePath(const panel::FileDialogRequest& request) override;
    bool confirm(const std::string& text, const std::string& title) override;
    std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                  const std::vector<std::string>& items) override;

  private:
    HWND owner_;
};

/// The filter a file dialog offers for `request`: its own kind of file, then all files, each as a
/// name and a pattern, the list ended by an empty name.
std::wstring dialogFilter(const panel::FileDialogRequest& request);

}  // namespace win32face
