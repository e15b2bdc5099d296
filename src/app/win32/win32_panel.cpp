#include "app/win32/win32_panel.h"

#include "app/win32/win32_settled.h"
#include "app/win32/win32_text.h"

namespace win32face {

Win32Panel::Win32Panel(HINSTANCE instance, boardlink::BoardLink& board, boardlink::MessageSink& messages)
    : logic_(board, messages),
      window_(
          instance, logic_, [this](const UserEvent& e) { onEvent(e); }, [this] { return logic_.close(); }) {
    logic_.setView(this);
    window_.setOnWake([this] { logic_.deliver(); });
    for (const panel::ControlRow& row : panel::controlTable()) describe(row.name);
    // The caption, and the serial number of the board chosen, if any.
    SetWindowTextW(window_.handle(), wide(logic_.windowTitle()).c_str());
    logic_.setFileDialogs(&dialogs_);
    commands_ = std::make_unique<WindowCommands>(window_.handle(), logic_,
                                                 [this](HWND window) { return window_.background(window); });
    window_.setOnMessage([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return commands_->handle(message, wParam, lParam);
    });
}

void Win32Panel::describe(std::string_view name) {
    window_.describe(name, logic_.accessibleName(name), logic_.accessibleDescription(name),
                     logic_.stateOn(name), logic_.exposed(name));
}

Win32Panel::~Win32Panel() {
    window_.setOnMessage(nullptr);
    logic_.setFileDialogs(nullptr);
    logic_.setView(nullptr);
}

void Win32Panel::show(int showCommand) {
    ShowWindow(window_.handle(), showCommand);
    window_.showFocusCues();
    UpdateWindow(window_.handle());
    if (logic_.focused().empty()) return;
    if (GetActiveWindow() == window_.handle()) {
        window_.setFocus(logic_.focused());
    } else {
        window_.focusOnActivation(logic_.focused());
    }
}

void Win32Panel::onEvent(const UserEvent& e) {
    switch (e.type) {
        case UserEvent::Type::Click:
            logic_.click(e.control);
            break;
        case UserEvent::Type::Check:
            logic_.checkToggled(e.control, e.checked);
            break;
        case UserEvent::Type::Text:
            logic_.textEdited(e.control, e.text);
            break;
        case UserEvent::Type::Pick:
            logic_.listPicked(e.control, e.index);
            break;
        case UserEvent::Type::Focus:
            logic_.focusEntered(e.control);
            break;
        case UserEvent::Type::Wheel:
            logic_.wheelTurned(e.control, e.index);
            break;
    }
}

bool Win32Panel::translateKeyboard(MSG& message) {
    HWND window = window_.handle();
    if (!IsWindow(window) || (message.hwnd != window && !IsChild(window, message.hwnd))) return false;
    if (commands_->translate(message)) return true;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0) {
        // From where the keyboard really is, whatever moved it there.
        if (const std::string name = window_.nameOf(GetFocus()); !name.empty()) logic_.focusEntered(name);
        logic_.tab(GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    // The character Tab makes follows its key; it must not reach a box.
    if (message.message == WM_CHAR && message.wParam == L'\t') return true;
    // Return and keypad Enter press the button under the keyboard, of whichever kind; elsewhere they
    // are the control's own (a dropped-down list takes its item with them). A held key presses once.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
        if (const std::string name = window_.nameOf(GetFocus()); !name.empty()) logic_.focusEntered(name);
        if (logic_.returnPressed((message.lParam & (1L << 30)) != 0)) return true;
    }
    return IsDialogMessageW(window, &message) != FALSE;
}

int Win32Panel::run() {
    SettledWatch settled(logic_);
    MSG message;
    while ((settled.idle(), GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (translateKeyboard(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void Win32Panel::setText(std::string_view name, const std::string& text) {
    window_.setText(name, text);
    // A label's new caption renames the box it stands for; BtnPWR's caption is the chip's power.
    for (const panel::ControlRow& row : panel::controlTable()) {
        if (row.labelledBy == name) describe(row.name);
    }
    describe(name);
}

void Win32Panel::setSelection(std::string_view name, int index) {
    window_.setSelection(name, index);
}

void Win32Panel::setChecked(std::string_view name, bool checked) {
    window_.setChecked(name, checked);
}

void Win32Panel::setVisible(std::string_view name, bool) {
    window_.setVisible(name);
    describe(name);
}

void Win32Panel::setPosition(std::string_view name, const panel::TwipsRect&) {
    window_.setPosition(name);
    describe(name);
}

void Win32Panel::setEnabled(std::string_view name, bool enabled) {
    window_.setEnabled(name, enabled);
}

void Win32Panel::setBackColor(std::string_view name, panel::VbColor) {
    window_.setBackColor(name);
    describe(name);
}

void Win32Panel::setFocus(std::string_view name) {
    window_.setFocus(name);
}

void Win32Panel::setLine(std::string_view name, const panel::LineState&) {
    window_.setLine(name);
}

void Win32Panel::setStatus(const std::string& text) {
    window_.setStatus(text);
}

void Win32Panel::setBusy(bool busy) {
    window_.setBusy(busy);
}

void Win32Panel::runRequestsOnWorker() {
    // The worker may outlive the window by a moment (the window goes first): a message posted to a
    // window already destroyed is dropped.
    logic_.runRequestsOnWorker(window_.waker());
}

void Win32Panel::quit() {
    // WM_DESTROY ends the message loop with exit code 0.
    if (IsWindow(window_.handle())) DestroyWindow(window_.handle());
}

void Win32Panel::setTitle(const std::string& title) {
    SetWindowTextW(window_.handle(), wide(title).c_str());
}

char Win32Panel::decimalSeparator() const {
    // The user's locale decides how numbers are written back; reading takes either.
    wchar_t separator[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4);
    return separator[0] == L'.' ? '.' : ',';
}

}  // namespace win32face
