#pragma once
// frmMain as a native Win32 window: the system's own controls, made from the control table and placed
// from twips at the window's DPI. The labels are no windows: the form paints them, as it paints the
// background, the frame lines, the coloured buttons and the pin-out, from the state the window's logic
// holds. A control is made when it first comes into view; until then the logic alone holds its state.
// The window forwards what the user does and applies what it is told; it decides nothing about the
// window.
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
    /// Registers the window class once per process and creates the hidden window with the controls
    /// `logic` has in view. `onClose` answers whether the window may close now (false: it is closed
    /// later, by quit()).
    Win32Window(HINSTANCE instance, const panel::PanelLogic& logic,
                std::function<void(const UserEvent&)> onEvent, std::function<bool()> onClose);
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND handle() const { return window_; }
    /// The named control's window, made now if it has not been in view yet (as automation or a test
    /// reaches a parked control); null for a label, which the form paints. A name the window does not
    /// have is a programming error and aborts.
    HWND control(std::string_view name);
    /// The control's window if it has one already: null for a label and for a control never in view.
    HWND made(std::string_view name) const { return entry(name).hwnd; }
    /// The font a control or a painted label is set in.
    HFONT font(std::string_view name) const { return fontFor(entry(name).row->font); }
    /// Where a label stands in the client area, in pixels, as the form paints it.
    RECT labelArea(std::string_view name) const;
    /// A label the last WM_PAINT drew: its caption and where.
    struct PaintedLabel {
        std::string name;
        std::string text;
        RECT area;
    };
    /// The labels the last WM_PAINT drew, in the order drawn (none outside the area it repainted).
    const std::vector<PaintedLabel>& paintedLabels() const { return painted_; }
    /// The form's own object for screen readers (as WM_GETOBJECT hands it out): the system's, with a
    /// simple element for every label after the control windows. The caller owns the reference.
    IAccessible* accessibleObject() const;
    /// The name of a control window, empty for any other window.
    std::string nameOf(HWND control) const;
    /// Dots per inch the window is laid out for.
    int dpi() const { return dpi_; }

    // --- what the window is told to show: the logic's state has changed ---
    /// A caption, a box's text, or the text in a list's edit field (its chosen item stays).
    void setText(std::string_view name, std::string_view text);
    /// Chooses item `index` of a list; its field shows the item.
    void setSelection(std::string_view name, int index);
    void setChecked(std::string_view name, bool checked);
    void setEnabled(std::string_view name, bool enabled);
    /// Shown or hidden, moved (twips, at the window's DPI), or a button's back colour: as the logic has
    /// the control now. A control that comes into view for the first time is made here.
    void setVisible(std::string_view name);
    void setPosition(std::string_view name);
    void setBackColor(std::string_view name);
    void setFocus(std::string_view name);
    /// The keyboard goes to the control when the window is next activated, as it comes back to where it
    /// was at every activation; until then the window is left as it is (SetFocus would activate it).
    void focusOnActivation(std::string_view name);
    /// A frame line moved, or was shown or hidden: the background is repainted.
    void setLine(std::string_view name);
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
    /// A control's text as its window holds it; a label's as the logic has it for the form to paint.
    std::string text(std::string_view name) const;
    /// The back colour a coloured button was last drawn in.
    panel::VbColor backColor(std::string_view name) const;
    bool checked(std::string_view name) const;
    /// What the window tells screen readers of a control.
    const AccessibleFacts& accessibleFacts(std::string_view name) const { return *entry(name).facts; }
    /// A frame line as the window last drew it.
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
        HWND hwnd = nullptr;  ///< none for a label, and none until the control first comes into view
        const panel::ControlRow* row = nullptr;
        /// Shared with the control's accessible object (a label's: the form's), which holds it weakly:
        /// a reader's late call after the window is gone finds it gone rather than freed memory.
        std::shared_ptr<AccessibleFacts> facts;
        /// A label: where the form last painted it (empty when it was not in view). A coloured
        /// button: the colour it was last drawn in.
        RECT paintedAt{};
        panel::VbColor drawnBack = panel::kButtonFace;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    /// The control's window, made now with the state the logic holds for it, unless it has one or is a
    /// label; it takes its place in the keyboard's order.
    void make(Entry& entry);
    /// Makes the control's window once it is in view (shown and in sight).
    void makeIfInView(Entry& entry);
    const panel::ControlState& state(const Entry& entry) const;
    /// A rectangle in twips as pixels of the client area, edges rounded.
    RECT pixels(const panel::TwipsRect& rect) const;
    /// Fonts, background and every position again for `dpi`.
    void layOut(int dpi);
    void place(Entry& entry);
    /// The height a list is given for a field `fieldHeight` high: its dropped-down list's.
    static int droppedHeight(int fieldHeight);
    /// A list's closed field `height` pixels high, through the field's item height, and its drop-down
    /// as many rows long as the window's lists show.
    void fitField(Entry& entry, int height);
    /// The status line at the window's DPI, below the frame and inside the client area.
    void placeStatusLine();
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
    static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, const RECT& area);
    /// The background texture over `area` of `dc`, whose point (0, 0) is `origin` of the client area:
    /// made for just the pixels painted, lined up with the window's and repeated beyond the texture's
    /// own size, as a pattern brush of it would repeat. No picture of it is kept.
    void paintTexture(HDC dc, const RECT& area, POINT origin = {0, 0}) const;
    /// A brush of the texture under `control`'s client area, for a system control that paints its own
    /// ground with the brush the window hands it (a check box, a push button's edge): made when first
    /// asked for, again when the control has moved or changed size.
    HBRUSH groundOf(HWND control);
    /// The labels in view over `area`, each clipped to its rectangle, the first in the table on top.
    void paintLabels(HDC dc, const RECT& area);
    /// A label's rectangle repainted (where it stood, where it stands now) and nothing else.
    void invalidateLabel(Entry& entry);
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
    const panel::PanelLogic& logic_;
    HWND window_ = nullptr;
    std::function<void(const UserEvent&)> onEvent_;
    std::function<bool()> onClose_;
    std::function<void()> onWake_;
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> onMessage_;
    bool busy_ = false;
    int dpi_ = 96;
    std::vector<Entry> entries_;  ///< in control-table order; a control's id is 100 + its index
    std::map<std::string, std::size_t, std::less<>> byName_;
    /// The frame lines as last drawn, in the line table's order.
    std::vector<std::pair<std::string_view, panel::LineState>> drawnLines_;
    std::vector<PaintedLabel> painted_;
    /// What readers are told of the painted labels, in table order: the form's simple elements.
    std::shared_ptr<PaintedElements> labelFacts_;
    /// The form's own facts (its name is the system's: the title).
    std::shared_ptr<AccessibleFacts> formFacts_;
    HFONT fonts_[4] = {};  ///< by panel::Font
    /// The texture under each system control that has asked for its ground, and where it stood then.
    struct Ground {
        HBRUSH brush = nullptr;
        RECT at{};
    };
    std::map<HWND, Ground> grounds_;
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
