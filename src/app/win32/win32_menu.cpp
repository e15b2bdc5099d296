#include "app/win32/win32_menu.h"

// shellapi.h needs windows.h before it.
#include <shellapi.h>
#include <windowsx.h>

#include <string>

#include "app/win32/win32_library.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_window.h"

namespace win32face {

namespace {

/// What a drop needs of shell32, loaded at the first drop: a window that nothing is dropped on never
/// loads it (under Wine, shell32 and the libraries it pulls in would take a third of the window's
/// memory and a good part of its start).
struct DropFunctions {
    decltype(&::DragQueryFileW) queryFile = nullptr;
    decltype(&::DragFinish) finish = nullptr;
};

const DropFunctions& dropFunctions() {
    static const DropFunctions functions = [] {
        const HMODULE shell = systemLibrary(L"shell32.dll");
        return DropFunctions{libraryFunction<decltype(::DragQueryFileW)>(shell, "DragQueryFileW"),
                             libraryFunction<decltype(::DragFinish)>(shell, "DragFinish")};
    }();
    return functions;
}

/// A text as a menu shows it: '&' would mark the next letter as the entry's mnemonic.
std::wstring menuText(const panel::MenuEntry& entry) {
    std::wstring text;
    for (wchar_t c : wide(entry.text)) {
        text += c;
        if (c == L'&') text += L'&';
    }
    if (!entry.shortcut.empty()) text += L'\t' + wide(entry.shortcut);
    return text;
}

}  // namespace

void appendEntries(HMENU menu, const std::vector<panel::MenuEntry>& entries) {
    for (const panel::MenuEntry& entry : entries) {
        const std::wstring text = menuText(entry);
        if (!entry.submenu.empty()) {
            AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menuOf(entry.submenu)),
                        text.c_str());
            continue;
        }
        UINT flags = MF_STRING;
        if (!entry.enabled || entry.id == 0) flags |= MF_GRAYED;
        if (entry.checked) flags |= MF_CHECKED;
        AppendMenuW(menu, flags, entry.id, text.c_str());
    }
}

HMENU menuOf(const std::vector<panel::MenuEntry>& entries) {
    HMENU menu = CreatePopupMenu();
    appendEntries(menu, entries);
    return menu;
}

bool Win32Window::background(HWND window) const {
    if (window == window_ || window == status_) return true;
    const std::string name = nameOf(window);
    if (name.empty()) return false;
    const panel::Kind kind = entry(name).row->kind;
    return kind == panel::Kind::Label || kind == panel::Kind::Picture;
}

WindowCommands::WindowCommands(HWND window, panel::PanelLogic& logic, std::function<bool(HWND)> background)
    : window_(window), logic_(logic), background_(std::move(background)) {
    // The logic's entries join the system's own when the menu opens, not before: listing the boards
    // loads the USB library, which the window does at its first use, not at its start.
    systemEntries_ = GetMenuItemCount(GetSystemMenu(window_, FALSE));
    // A dropped file is taken: what DragAcceptFiles does, without loading shell32 at start for it.
    SetWindowLongPtrW(window_, GWL_EXSTYLE, GetWindowLongPtrW(window_, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    std::vector<ACCEL> keys;
    for (const panel::MenuEntry& entry : panel::PanelLogic::commands()) {
        if (entry.key)
            keys.push_back({FVIRTKEY | FCONTROL, static_cast<WORD>(entry.key), static_cast<WORD>(entry.id)});
    }
    if (!keys.empty()) accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

WindowCommands::~WindowCommands() {
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

void WindowCommands::refreshSystemMenu() {
    HMENU system = GetSystemMenu(window_, FALSE);
    if (!system) return;
    // DeleteMenu destroys the «Плата» submenu with its entry.
    while (GetMenuItemCount(system) > systemEntries_) DeleteMenu(system, systemEntries_, MF_BYPOSITION);
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    appendEntries(system, logic_.menu());
}

void WindowCommands::showContextMenu(POINT at, bool fromKeyboard) {
    if (fromKeyboard) {
        // The menu key or Shift+F10: under the control that has the keyboard, else at the window's corner.
        RECT place{};
        HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) {
            GetWindowRect(focus, &place);
        } else {
            GetClientRect(window_, &place);
            MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&place), 2);
        }
        at = {place.left, place.bottom};
    }
    HMENU menu = menuOf(logic_.menu());
    const UINT flags =
        TPM_RETURNCMD | TPM_RIGHTBUTTON | (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : 0);
    const auto id = static_cast<unsigned>(TrackPopupMenu(menu, flags, at.x, at.y, 0, window_, nullptr));
    DestroyMenu(menu);
    if (id != 0) logic_.menuChosen(id);
}

std::optional<LRESULT> WindowCommands::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITMENUPOPUP:
            // The system menu opening: the boards read again, the entries as the logic has them now.
            if (HIWORD(lParam)) refreshSystemMenu();
            return std::nullopt;
        case WM_COMMAND:
            // A shortcut (from the accelerators: code 1, no control) or an entry of the context menu.
            if (HIWORD(wParam) != 1 || lParam != 0) return std::nullopt;
            logic_.menuChosen(LOWORD(wParam));
            return 0;
        case WM_SYSCOMMAND: {
            // The system's own commands are 0xF000 and above; the logic's ids are below.
            const auto id = static_cast<unsigned>(wParam & 0xFFF0);
            if (id >= 0xF000) return std::nullopt;
            logic_.menuChosen(id);
            return 0;
        }
        case WM_CONTEXTMENU: {
            const bool fromKeyboard = lParam == -1;
            const HWND from = reinterpret_cast<HWND>(wParam);
            // A right click on a control is the control's own; the menu key anywhere in the window.
            if (!fromKeyboard && !background_(from)) return std::nullopt;
            showContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, fromKeyboard);
            return 0;
        }
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            const DropFunctions& shell = dropFunctions();
            if (!shell.queryFile || !shell.finish) return 0;
            // One file: a drop of several is no one file to open.
            std::wstring path;
            if (shell.queryFile(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
                path.resize(shell.queryFile(drop, 0, nullptr, 0) + 1);
                path.resize(shell.queryFile(drop, 0, path.data(), static_cast<UINT>(path.size())));
            }
            shell.finish(drop);
            if (!path.empty()) logic_.openFile(utf8(path));
            return 0;
        }
        default:
            return std::nullopt;
    }
}

bool WindowCommands::translate(MSG& message) {
    if (!accelerators_ || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
    // A shortcut sends its entry's id to the window: WM_COMMAND, or WM_SYSCOMMAND as the system menu
    // carries the same id.
    return TranslateAcceleratorW(window_, accelerators_, &message) != 0;
}

}  // namespace win32face
