#pragma once
// The window's commands beside its controls: open and save a profile file, and the choice of the board.
// The window has no menu bar (no control of the layout may move), so a face shows these entries where a
// fixed dialog-style window keeps its extra commands (the system menu, a context menu on the background)
// and takes their shortcuts; the entries, their order, texts and shortcuts come from here, and the face
// hands the chosen entry's id back to PanelLogic::menuChosen(). The file dialogs and the question before
// a file's entry is replaced are the face's, behind FileDialogs, so a test drives every command without a
// display.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

/// The entries' texts, as the menu shows them.
inline constexpr std::string_view kOpenFileText = "Открыть файл профилей…";
inline constexpr std::string_view kSaveFileText = "Сохранить в файл профилей…";
inline constexpr std::string_view kBoardMenuText = "Плата";

/// The ids a face hands back. Multiples of 16 below 0xF000, so that a Win32 system menu carries them as
/// they are (WM_SYSCOMMAND keeps the low four bits for itself).
inline constexpr unsigned kOpenFileCommand = 0x10;
inline constexpr unsigned kSaveFileCommand = 0x20;
/// The board listed k-th (from 0) under «Плата»: kFirstBoardCommand + 16 * k.
inline constexpr unsigned kFirstBoardCommand = 0x100;
inline constexpr unsigned kBoardCommandStep = 0x10;
/// No more boards are listed than this (ids stay below 0xF000).
inline constexpr unsigned kMaxListedBoards = 64;

/// One entry of the window's menu.
struct MenuEntry {
    /// What the face hands to PanelLogic::menuChosen(); 0 for an entry that only opens its submenu or
    /// says something (no board attached).
    unsigned id = 0;
    /// Plain text: a face that reads '&' as a mnemonic's mark doubles every '&' of it.
    std::string text;
    /// The shortcut as the menu shows it at the right ("Ctrl+O"); empty for none.
    std::string shortcut;
    /// The shortcut's letter, pressed with Ctrl ('O'); 0 for none. A face sends Ctrl+letter to
    /// PanelLogic::shortcutPressed() or binds it to the entry itself.
    char key = 0;
    bool enabled = true;
    /// Shown with a check mark: the board the window talks to.
    bool checked = false;
    /// «Плата»: one entry per attached board.
    std::vector<MenuEntry> submenu;
    bool operator==(const MenuEntry&) const = default;
};

/// What a file dialog is asked with.
struct FileDialogRequest {
    std::string title;       ///< the dialog's caption
    std::string folder;      ///< where it opens (UTF-8): the folder of the file last opened or saved in
                             ///< this run; empty for the face's own choice
    std::string fileName;    ///< the name offered (save), without a folder; empty for none
    std::string filterName;  ///< "Файлы профилей (*.json)"
    std::string pattern;     ///< "*.json"; the dialog also offers all files
    std::string extension;   ///< "json": added by the save dialog to a name typed without one
};

/// The dialogs of the open and save commands, as a face shows them. Every path is UTF-8.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    /// The open dialog: an existing file chosen, or nullopt when cancelled.
    virtual std::optional<std::string> askOpenPath(const FileDialogRequest& request) = 0;
    /// The save dialog, without a question of its own about an existing file (Qt: DontConfirmOverwrite,
    /// Win32: no OFN_OVERWRITEPROMPT): the window asks confirm() with what the save does to that file.
    virtual std::optional<std::string> askSavePath(const FileDialogRequest& request) = 0;
    /// A question with the buttons Да and Нет, Нет the default: true for Да.
    virtual bool confirm(const std::string& text, const std::string& title) = 0;
    /// A list of `items` to choose one from, the first one chosen at the start; its index, or nullopt
    /// when cancelled.
    virtual std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& items) = 0;
};

}  // namespace panel
