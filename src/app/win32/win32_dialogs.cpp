#include "app/win32/win32_dialogs.h"

// commdlg.h needs windows.h before it.
#include <commdlg.h>

#include "app/win32/win32_library.h"
#include "app/win32/win32_text.h"

namespace win32face {

namespace {

constexpr int kListId = 100;
constexpr int kPromptId = 101;

/// What the choice dialog is given and gives back.
struct Choice {
    std::wstring title;
    const std::vector<std::string>* items = nullptr;
};

/// The open and save dialogs of comdlg32, loaded when a dialog is first asked for: a start loads none of
/// it (under Wine it pulls in shell32 and the libraries behind it).
struct PathDialogs {
    decltype(&::GetOpenFileNameW) open = nullptr;
    decltype(&::GetSaveFileNameW) save = nullptr;
};

const PathDialogs& pathDialogs() {
    static const PathDialogs dialogs = [] {
        const HMODULE library = systemLibrary(L"comdlg32.dll");
        return PathDialogs{libraryFunction<decltype(::GetOpenFileNameW)>(library, "GetOpenFileNameW"),
                           libraryFunction<decltype(::GetSaveFileNameW)>(library, "GetSaveFileNameW")};
    }();
    return dialogs;
}

std::optional<std::string> askPath(HWND owner, const panel::FileDialogRequest& request, bool save) {
    const PathDialogs& dialogs = pathDialogs();
    const auto ask = save ? dialogs.save : dialogs.open;
    if (!ask) return std::nullopt;
    const std::wstring filter = dialogFilter(request);
    const std::wstring title = wide(request.title), folder = wide(request.folder),
                       extension = wide(request.extension);
    // Room for a long path (\\?\ paths run to 32767 characters).
    std::wstring path(32768, L'\0');
    const std::wstring offered = wide(request.fileName);
    offered.copy(path.data(), std::min(offered.size(), path.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // No question of the dialog's own about an existing file: the window asks what a save does to it.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                   (save ? 0 : OFN_FILEMUSTEXIST);
    const BOOL chosen = ask(&dialog);
    if (!chosen) return std::nullopt;
    return utf8(path.c_str());
}

/// The choice dialog's words in memory, as DialogBoxIndirect reads them: the template, then each
/// control's, each on a 4-byte boundary.
class DialogTemplate {
  public:
    DialogTemplate(const std::wstring& title, DWORD style, short width, short height, WORD controls) {
        add(DLGTEMPLATE{style, 0, controls, 0, 0, width, height});
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard dialog class
        text(title);
        words_.push_back(8);  // DS_SETFONT: 8 points
        text(L"MS Shell Dlg");
    }
    void control(WORD kind, const std::wstring& caption, DWORD style, short x, short y, short width,
                 short height, WORD id) {
        while (words_.size() % 2) words_.push_back(0);
        add(DLGITEMTEMPLATE{style | WS_CHILD | WS_VISIBLE, 0, x, y, width, height, id});
        words_.push_back(0xFFFF);
        words_.push_back(kind);  // the predefined class's atom
        text(caption);
        words_.push_back(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    template <typename T>
    void add(const T& part) {
        const auto* words = reinterpret_cast<const WORD*>(&part);
        words_.insert(words_.end(), words, words + sizeof part / sizeof(WORD));
    }
    void text(const std::wstring& s) {
        words_.insert(words_.end(), s.begin(), s.end());
        words_.push_back(0);
    }
    std::vector<WORD> words_;
};

INT_PTR CALLBACK choiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto& choice = *reinterpret_cast<const Choice*>(lParam);
            SetWindowTextW(dialog, choice.title.c_str());
            HWND list = GetDlgItem(dialog, kListId);
            for (const std::string& item : *choice.items) {
                SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
            }
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            SetFocus(list);
            return FALSE;  // the keyboard is where it was put
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
                const LRESULT chosen = SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0);
                EndDialog(dialog, chosen == LB_ERR ? -1 : chosen);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, -1);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::wstring dialogFilter(const panel::FileDialogRequest& request) {
    std::wstring filter;
    if (!request.pattern.empty()) {
        filter += wide(request.filterName.empty() ? request.pattern : request.filterName) + L'\0';
        filter += wide(request.pattern) + L'\0';
    }
    filter += std::wstring(L"Все файлы (*.*)") + L'\0' + L"*.*" + L'\0';
    return filter + L'\0';
}

std::optional<std::string> Win32FileDialogs::askOpenPath(const panel::FileDialogRequest& request) {
    return askPath(owner_, request, false);
}

std::optional<std::string> Win32FileDialogs::askSavePath(const panel::FileDialogRequest& request) {
    return askPath(owner_, request, true);
}

bool Win32FileDialogs::confirm(const std::string& text, const std::string& title) {
    return MessageBoxW(owner_, wide(text).c_str(), wide(title).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

std::optional<int> Win32FileDialogs::chooseItem(const std::string& title, const std::string& prompt,
                                                const std::vector<std::string>& items) {
    // Dialog units: a list wide enough for a profile's line, tall enough for eight of them.
    DialogTemplate form(L"", DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 280,
                        150, 4);
    form.control(0x0082, wide(prompt), SS_LEFT | SS_NOPREFIX, 7, 7, 266, 18, kPromptId);
    form.control(0x0083, L"",
                 LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP, 7, 27,
                 266, 96, kListId);
    form.control(0x0080, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 166, 129, 50, 14, IDOK);
    form.control(0x0080, L"Отмена", BS_PUSHBUTTON | WS_TABSTOP, 223, 129, 50, 14, IDCANCEL);
    Choice choice{wide(title), &items};
    const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), form.get(), owner_, &choiceProc,
                                                   reinterpret_cast<LPARAM>(&choice));
    if (chosen < 0 || chosen >= static_cast<INT_PTR>(items.size())) return std::nullopt;
    return static_cast<int>(chosen);
}

}  // namespace win32face
