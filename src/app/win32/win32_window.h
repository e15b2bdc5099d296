#pragma once
// frmMain as a native Win32 window: the system's own controls, made from the control table and placed
// from twips at the window's DPI. It draws (background, frame lines, coloured buttons, the pin-out),
// forwards what the user does and applies what it is told; it decides nothing about the window.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/win32/win32_accessible.h"
#include "panel/control_table.h"
#include "panel/panel_logic.h"
#include "panel/status_line.h"

namespace win32face {

/// What the user did to a control, as the window forwards it.
struct UserEvent {
    enum class Type { Click, Check, Text, Pick, Focus, Wheel };
    Type type;
    std::string control;
    std::string text;  ///< Text: the box's or list's new text; Pick: the item's text
    int index = -1;    ///< Pick: the item's position; Wheel: notches turned, positive away from the user
    bool checked = false;
};

class Win32Window {
  public:
    /// Registers the window class once per process and creates the hidden window with every control.
    /// `onClose` answers whether the window may close now (false: it is closed later, by quit()).
    Win32Window(HINSTANCE instance, std::function<void(const UserEvent&)> onEvent,
                std::function<bool()> onClose);
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND handle() const { return window_; }
    /// The named control's window; a name the window does not have is a programming error and aborts.
    HWND control(std::string_view name) const;
    /// The name of a control window, empty for any other window.
    std::string nameOf(HWND control) const;
    /// Dots per inch the window is laid out for.
    int dpi() const { return dpi_; }

    // --- what the window is told to show ---
    /// A caption, a box's text, or the text in a list's edit field (its chosen item stays).
    void setText(std::string_view name, std::string_view text);
    /// Chooses item `index` of a list; its field shows the item.
    void setSelection(std::string_view name, int index);
    void setChecked(std::string_view name, bool checked);
    void setVisible(std::string_view name, bool visible);
    void setEnabled(std::string_view name, bool enabled);
    /// Moves a control to `rect` (twips) at the window's DPI.
    void setPosition(std::string_view name, const panel::TwipsRect& rect);
    void setBackColor(std::string_view name, panel::VbColor color);
    void setFocus(std::string_view name);
    /// A frame line's ends (twips), colour and visibility.
    void setLine(std::string_view name, const panel::LineState& line);
    /// What screen readers are told of a control: its name and description, whether it is pressed in
    /// (framed on screen too), and whether it is exposed (shown and in sight, as the logic has it).
    void describe(std::string_view name, std::string_view spoken, std::string_view description, bool stateOn,
                  bool exposed);
    /// Shows the keyboard's focus from the first moment, not only after the first key press.
    void showFocusCues();
    /// The status line below the frame.
    void setStatus(std::string_view text);
    /// The busy cursor over the window while a press talks to the board.
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    /// `onWake` runs on the window's thread for every call of waker()'s function, which any thread may
    /// make (a posted message; dropped once the window is gone, so the function may outlive it).
    void setOnWake(std::function<void()> onWake) { onWake_ = std::move(onWake); }
    std::function<void()> waker() const;
    /// `onMessage` sees every message of the window first; what it answers is the message's result, and
    /// nullopt leaves the message to the window.
    void setOnMessage(std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> onMessage) {
        onMessage_ = std::move(onMessage);
    }
    /// Part of the window's background to a right click: the window itself, its labels, the pin-out and
    /// the status line, which have no use of their own for it.
    bool background(HWND window) const;

    // --- what the window stands at ---
    std::string text(std::string_view name) const;
    panel::TwipsRect twips(std::string_view name) const;
    panel::VbColor backColor(std::string_view name) const;
    bool checked(std::string_view name) const;
    /// What the window tells screen readers of a control.
    const AccessibleFacts& accessibleFacts(std::string_view name) const { return *entry(name).facts; }
    /// A frame line as the window draws it.
    panel::LineState line(std::string_view name) const;
    /// The status line's whole report, as screen readers read it.
    std::string status() const;
    HWND statusLine() const { return status_; }
    /// The lines the status line draws, the last ending in "…" where the report is cut.
    const std::vector<std::string>& statusLines() const { return statusLayout_.lines; }
    /// What the status line's tooltip says: the whole report where it is cut, else nothing.
    std::string statusTooltip() const;

    /// Drawn in the system's colours without the texture: the user asked for High Contrast.
    bool highContrast() const { return highContrast_; }
    /// Stands in for the system's High Contrast setting (SPI_GETHIGHCONTRAST) where it cannot be
    /// switched, as under Wine; nullopt reads the system's again. The window is drawn again.
    void overrideHighContrast(std::optional<bool> on);

  private:
    struct Entry {
        HWND hwnd = nullptr;
        const panel::ControlRow* row = nullptr;
        panel::TwipsRect rect;
        panel::VbColor backColor = panel::kButtonFace;
        /// Shared with the control's accessible object, which holds it weakly: a reader's late call
        /// after the window is gone finds it gone rather than freed memory.
        std::shared_ptr<AccessibleFacts> facts;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void orderForKeyboard();
    /// Fonts, background and every position again for `dpi`.
    void layOut(int dpi);
    void place(Entry& entry);
    /// Moves the window into its monitor's work area, its title bar first.
    void fitToWorkArea();
    bool systemHighContrast() const;
    /// A stored colour as this window draws it now: Windows' standard scheme, or under High Contrast
    /// the system's own colours.
    COLORREF shown(panel::VbColor color) const;
    int toPixels(int twips) const;
    HFONT fontFor(panel::Font font) const;
    void onCommand(HWND from, int code);
    /// The wheel over a list: the list never changes by itself, the window's logic decides.
    static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR self);
    void paint(HDC dc, const RECT& area);
    void drawButton(const DRAWITEMSTRUCT& item);
    void drawPicture(const DRAWITEMSTRUCT& item);
    /// The status line's tooltip, made once beside it.
    void createStatusTooltip();
    /// The status line's report laid out in its strip again, its tooltip said anew.
    void layOutStatus();
    void drawStatus(const DRAWITEMSTRUCT& item);
    LRESULT staticColours(HDC dc, HWND control);
    LRESULT boxColours(HDC dc);
    Entry& entry(std::string_view name);
    const Entry& entry(std::string_view name) const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::function<void(const UserEvent&)> onEvent_;
    std::function<bool()> onClose_;
    std::function<void()> onWake_;
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> onMessage_;
    bool busy_ = false;
    int dpi_ = 96;
    std::vector<Entry> entries_;  ///< in control-table order; a control's id is 100 + its index
    std::map<std::string, std::size_t, std::less<>> byName_;
    std::vector<std::pair<std::string, panel::LineState>> lines_;
    HFONT fonts_[4] = {};  ///< by panel::Font
    HBITMAP background_ = nullptr;
    HBRUSH backgroundBrush_ = nullptr;  ///< the background as a pattern, for the transparent controls
    HBITMAP pinout_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    bool highContrast_ = false;
    std::optional<bool> highContrastOverride_;
    /// The status line: a label of the window's own, not a control of the table. Its text is the whole
    /// report; it draws the lines the logic lays out in its strip.
    HWND status_ = nullptr;
    HWND statusTip_ = nullptr;
    panel::StatusLayout statusLayout_;
    /// The control that had the keyboard when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    /// Set while the window itself changes a control, so the change is not forwarded as the user's.
    int applying_ = 0;
    /// A wheel's turn short of a whole notch (a fine-grained wheel or a touchpad), kept for the next one.
    int wheelRemainder_ = 0;
};

}  // namespace win32face
