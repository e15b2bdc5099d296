// The Win32 window's commands beside its controls: the logic's entries in the system menu, read again
// with the boards each time it opens; a board chosen there; Ctrl+O and Ctrl+S; the context menu on the
// background and not on a control; a profile file dropped on the window; the choice among a file's
// profiles in the window's own dialog.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/win32_dialogs.h"
#include "window_fixture.h"

namespace win32test {
namespace {

/// The dialogs as a test answers them: each call recorded, the paths given in advance.
class RecordingDialogs final : public panel::FileDialogs {
  public:
    std::optional<std::string> askOpenPath(const panel::FileDialogRequest&) override {
        calls.push_back("open");
        return openPath;
    }
    std::optional<std::string> askSavePath(const panel::FileDialogRequest&) override {
        calls.push_back("save");
        return std::nullopt;
    }
    bool confirm(const std::string&, const std::string&) override { return false; }
    std::optional<int> chooseItem(const std::string&, const std::string&,
                                  const std::vector<std::string>&) override {
        calls.push_back("choose");
        return 0;
    }
    std::vector<std::string> calls;
    std::optional<std::string> openPath;
};

/// A menu's entries as they read: "text", a check mark as "[x] ", grey as "(grey) ", a submenu's entries
/// indented after it.
std::vector<std::string> entriesOf(HMENU menu, int from = 0, const std::string& indent = "") {
    std::vector<std::string> out;
    for (int i = from; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING | MIIM_ID;
        item.dwTypeData = text;
        item.cch = 255;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
        if (item.fType & MFT_SEPARATOR) {
            out.push_back(indent + "---");
            continue;
        }
        std::string line = indent;
        if (item.fState & MFS_CHECKED) line += "[x] ";
        if (item.fState & MFS_GRAYED) line += "(grey) ";
        out.push_back(line + win32face::utf8(text));
        if (item.hSubMenu) {
            for (std::string& sub : entriesOf(item.hSubMenu, 0, indent + "  ")) out.push_back(std::move(sub));
        }
    }
    return out;
}

class Win32Menu : public Win32WindowTest {
  protected:
    Win32Menu() {
        panel.logic().setFileDialogs(&dialogs);
        panel.logic().setBoardSource([this] { return boards; });
        systemEntries = GetMenuItemCount(GetSystemMenu(panel.handle(), FALSE));
    }
    ~Win32Menu() override { panel.logic().setFileDialogs(nullptr); }

    /// The system menu as it opens (Alt+Space), after the system's own entries.
    std::vector<std::string> systemMenu() {
        HMENU system = GetSystemMenu(panel.handle(), FALSE);
        SendMessageW(panel.handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system), MAKELPARAM(0, TRUE));
        return entriesOf(system, systemEntries);
    }
    /// Ctrl with `letter` pressed where the keyboard is, as the program's message loop hands it on.
    bool ctrl(char letter) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        MSG message{GetFocus(), WM_KEYDOWN, static_cast<WPARAM>(letter), 1, 0, {}};
        const bool used = panel.translateKeyboard(message);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        return used;
    }

    RecordingDialogs dialogs;
    std::optional<std::vector<boardlink::AttachedBoard>> boards =
        std::vector<boardlink::AttachedBoard>{{0, "A1", "Плата A"}, {1, "B2", "Плата B & C"}};
    int systemEntries = 0;
};

TEST_F(Win32Menu, TheSystemMenuHoldsTheLogicsEntriesWithTheBoardsReadAsItOpens) {
    EXPECT_EQ(systemMenu(), (std::vector<std::string>{
                                "---",
                                "Открыть файл профилей…\tCtrl+O",
                                "Сохранить в файл профилей…\tCtrl+S",
                                "Плата",
                                "  [x] A1 — Плата A",
                                "  B2 — Плата B && C",
                            }));
    // A board plugged in since: the next opening lists it, once.
    boards->push_back({2, "", "без номера"});
    boards->push_back({3, "D4", "Плата D"});
    EXPECT_EQ(systemMenu(), (std::vector<std::string>{
                                "---",
                                "Открыть файл профилей…\tCtrl+O",
                                "Сохранить в файл профилей…\tCtrl+S",
                                "Плата",
                                "  [x] A1 — Плата A",
                                "  B2 — Плата B && C",
                                "  (grey) (серийный номер не прочитан) — без номера",
                                "  D4 — Плата D",
                            }));
    // No library: the submenu says so, greyed.
    boards.reset();
    EXPECT_EQ(systemMenu().back(), "  (grey) Библиотека USB не загружена: плат не видно");
}

TEST_F(Win32Menu, ABoardChosenInTheSystemMenuIsTheWindowsFromThenOn) {
    systemMenu();
    SendMessageW(panel.handle(), WM_SYSCOMMAND, panel::kFirstBoardCommand + panel::kBoardCommandStep, 0);
    EXPECT_EQ(link.chosenSerial(), "B2");
    EXPECT_EQ(win32face::windowText(panel.handle()), std::string(boardlink::kAppTitle) + " — B2");
    EXPECT_EQ(systemMenu()[5], "  [x] B2 — Плата B && C");
    // The system's own commands stay the system's.
    SendMessageW(panel.handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsWindow(panel.handle()));
}

TEST_F(Win32Menu, CtrlOAndCtrlSRunTheirEntriesAndOtherControlLettersStayTheBoxs) {
    focus("TxtFout");
    EXPECT_TRUE(ctrl('O'));
    EXPECT_TRUE(ctrl('S'));
    ctrl('C');  // the box's copy: no entry of the window's
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"open", "save"}));
    // The system menu's open entry is the same command.
    systemMenu();
    SendMessageW(panel.handle(), WM_SYSCOMMAND, panel::kOpenFileCommand, 0);
    EXPECT_EQ(dialogs.calls.back(), "open");
}

/// The popup menu open on the screen, read and then closed, from a timer that its own loop runs.
std::vector<std::string> shownMenu;
void CALLBACK readMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup) shownMenu = entriesOf(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)));
    EndMenu();
}

TEST_F(Win32Menu, TheContextMenuOpensOnTheBackgroundAndNotOnAControl) {
    // A right click names the window under the mouse: a label is painted by the form, so a click on it
    // comes from the form itself, at a point inside the label's rectangle.
    const auto screenPoint = [this](std::string_view name) {
        const RECT r = clientRect(name);
        POINT at{r.left + 2, r.top + 2};
        ClientToScreen(panel.handle(), &at);
        return at;
    };
    POINT corner{2, 2};
    ClientToScreen(panel.handle(), &corner);
    for (const auto& [what, from, at, opens] :
         {std::tuple{"background", panel.handle(), corner, true},
          std::tuple{"label", panel.handle(), screenPoint("LblFout"), true},
          std::tuple{"button", control("BtnSave"), screenPoint("BtnSave"), false}}) {
        SCOPED_TRACE(what);
        shownMenu.clear();
        const UINT_PTR timer = SetTimer(nullptr, 0, 300, &readMenu);
        SendMessageW(panel.handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(from), MAKELPARAM(at.x, at.y));
        KillTimer(nullptr, timer);
        if (opens) {
            ASSERT_EQ(shownMenu.size(), 5u);
            EXPECT_EQ(shownMenu[0], "Открыть файл профилей…\tCtrl+O");
            EXPECT_EQ(shownMenu[2], "Плата");
        } else {
            EXPECT_TRUE(shownMenu.empty());
        }
    }
}

/// A file as Explorer drops it: the drop's handle with one wide path in it.
HDROP dropOf(const std::wstring& path) {
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(Win32Menu, AProfileFileDroppedOnTheWindowIsOpenedAndNamedInTheTitle) {
    // A Cyrillic name: the path must reach the logic as it is on the disk.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / L"стенд-профиль.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << R"({"format": "pll5712-profiles", "version": 1,
                   "profiles": [{"profile": 5, "plan": {"mode": "lfm", "fout": "2450,7", "step": "250"}}]})";
    }
    SendMessageW(panel.handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(file.wstring())), 0);
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front();
    EXPECT_EQ(panel.logic().currentMode(), chip::Mode::Lfm);
    EXPECT_EQ(text("CBoxRecP"), "05");
    EXPECT_NE(win32face::windowText(panel.handle()).find("стенд-профиль.json"), std::string::npos)
        << win32face::windowText(panel.handle());
    EXPECT_TRUE(board.packets().empty());  // opening sends nothing
    std::filesystem::remove(file);
}

/// The choice dialog on the screen: its list read, the third item chosen, OK pressed.
std::vector<std::string> listed;
int listedSelection = -2;
void CALLBACK answerChoice(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindWindowW(L"#32770", L"Профили");
    if (!dialog) return;  // not up yet
    KillTimer(nullptr, id);
    HWND list = FindWindowExW(dialog, nullptr, L"ListBox", nullptr);
    for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
        wchar_t item[256] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        listed.push_back(win32face::utf8(item));
    }
    listedSelection = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(Win32FileDialogs, TheChoiceOfAProfileListsTheItemsFirstChosenAndGivesTheOneTaken) {
    win32face::Win32FileDialogs dialogs(nullptr);
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &answerChoice);
    const std::optional<int> chosen = dialogs.chooseItem(
        "Профили", "Какой открыть?", {"Профиль 05 — ЛЧМ", "Профиль 00", "Профиль 31 — «&»"});
    KillTimer(nullptr, timer);
    EXPECT_EQ(listed, (std::vector<std::string>{"Профиль 05 — ЛЧМ", "Профиль 00", "Профиль 31 — «&»"}));
    EXPECT_EQ(listedSelection, 0);
    EXPECT_EQ(chosen, 2);
}

TEST(Win32FileDialogs, TheFilterOffersTheKindOfFileThenAllFiles) {
    panel::FileDialogRequest request;
    request.filterName = "Файлы профилей (*.json)";
    request.pattern = "*.json";
    const std::wstring filter = win32face::dialogFilter(request);
    EXPECT_EQ(filter, std::wstring(L"Файлы профилей (*.json)\0*.json\0Все файлы (*.*)\0*.*\0\0", 52));
}

}  // namespace
}  // namespace win32test
