#pragma once
// frmMain without a toolkit: every control's state, the four layouts, what each button reads, asks
// the operations layer and writes back, the messages, the check boxes' handlers and the keyboard's
// order. A face creates its controls from the control table, forwards what the user does to the
// entry points below, and applies to its controls what the logic tells its PanelView.
#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "chip/plans.h"
#include "link/board_link.h"
#include "link/user_notice.h"
#include "ops/operations.h"
#include "panel/control_table.h"

namespace panel {

/// A frame line as it stands now, in twips.
struct LineState {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    VbColor color = kWindowText;
    bool visible = true;
    bool operator==(const LineState&) const = default;
};

/// The jumper warning shown when DIRECT mode is left.
inline constexpr std::string_view kJumperWarning =
    "Для работы в нормальном режиме установите перемычки JMP1-5 в верхнее положение";
/// The seven lines shown on every entry into DIRECT mode, joined by CR LF.
inline constexpr std::string_view kDirectInstructions =
    "Для работы в режиме DIRECT:\r\n"
    "1. Установите перемычки JMP1-5 в нижнее положение\r\n"
    "2. Нажмите кнопку 'ОК'\r\n"
    "3. Для внешнего управления отметьте опцию 'Внеш.'\r\n"
    "\r\n"
    "Для возврата в обычный режим установите перемычки JMP\r\n"
    "в верхнее положение и переключите режим";
/// Title of both mode messages.
inline constexpr std::string_view kWarningTitle = "ВНИМАНИЕ!";

/// A fatal USB failure as the window tells it: the program ends as soon as the box is closed, so a
/// failed write or read says so between what failed and what to do.
class ClosingWording final : public boardlink::FatalWording {
  public:
    std::string text(const boardlink::FatalMessage& message) const override;
};

/// The power button's captions: the one shown is the only record of the chip's power.
inline constexpr std::string_view kPowerOffCaption = "Отключить питание микросхемы ФАПЧ";
inline constexpr std::string_view kPowerOnCaption = "Включить питание микросхемы ФАПЧ";
/// The chip's power in words, for screen readers.
inline constexpr std::string_view kPowerOnState = "Питание микросхемы включено";
inline constexpr std::string_view kPowerOffState = "Питание микросхемы отключено";

/// One control as the window holds it now. Controls out of view keep their state here, so a face
/// need not keep a parked control alive to remember what it says.
struct ControlState {
    std::string text;    ///< a caption, a text box's text, or a list's edit field
    int selection = -1;  ///< a list's chosen item; it stays when the user types another text
    bool checked = false;
    bool visible = true;
    bool enabled = true;
    TwipsRect rect;  ///< where it stands now
    VbColor backColor = kButtonFace;
};

/// What a face does to its controls when the logic says so. Every name is a control of the control
/// table (or a line of the line table); the face applies the value and reports nothing back.
class PanelView {
  public:
    virtual ~PanelView() = default;
    /// A label's or button's caption, a text box's text, or the text in a list's edit field.
    virtual void setText(std::string_view name, const std::string& text) = 0;
    /// Chooses item `index` of a list (always a valid index); setText follows with the field's text.
    virtual void setSelection(std::string_view name, int index) = 0;
    virtual void setChecked(std::string_view name, bool checked) = 0;
    virtual void setVisible(std::string_view name, bool visible) = 0;
    /// Moves a control; only Left and Top ever change, never the size.
    virtual void setPosition(std::string_view name, const TwipsRect& rect) = 0;
    virtual void setEnabled(std::string_view name, bool enabled) = 0;
    /// A button's back colour as stored (&H00BBGGRR, or &H800000xx for a system colour).
    virtual void setBackColor(std::string_view name, VbColor color) = 0;
    /// Gives the keyboard to a control in sight, shown and enabled.
    virtual void setFocus(std::string_view name) = 0;
    /// A frame line moved, or was shown or hidden: the face repaints the background.
    virtual void setLine(std::string_view name, const LineState& line) = 0;
    /// The status line below the frame: what the last press sent and where, or why it sent nothing.
    virtual void setStatus(const std::string& text) = 0;
    /// The unload step has run: the face closes the window and ends its event loop with exit code 0.
    virtual void quit() = 0;
    /// The decimal separator of numbers written back, ',' or '.', as the user's locale has it now.
    virtual char decimalSeparator() const = 0;
};

class PanelLogic {
  public:
    /// Every message box goes to `messages`; a fatal USB error ends the program through the link's
    /// ProgramEnd.
    PanelLogic(boardlink::BoardLink& board, boardlink::MessageSink& messages);
    ~PanelLogic();
    PanelLogic(const PanelLogic&) = delete;
    PanelLogic& operator=(const PanelLogic&) = delete;

    /// The face that shows this window; null detaches it. Set once its controls exist, from the table.
    void setView(PanelView* view) { view_ = view; }

    // --- what the user did, as a face forwards it ---
    /// A button was pressed (mouse, Space or Enter); a disabled one does nothing.
    void click(std::string_view name);
    /// The user changed a text box, or typed into a list's edit field; a text box's limit applies. A map
    /// row's first box takes six hex digits at once (a pasted word) and fills the row's three boxes.
    void textEdited(std::string_view name, std::string_view text);
    /// The user chose item `index` of a list; an index out of range (no selection) changes nothing.
    void listPicked(std::string_view name, int index);
    /// The user ticked or cleared a check box; its handler runs when the mark changes.
    void checkToggled(std::string_view name, bool checked);
    /// A control took the keyboard (a click into it, or the face's own focus change).
    void focusEntered(std::string_view name);
    /// Tab (forward) or Shift+Tab: the next control in the designed order that is in sight, shown and
    /// enabled takes the keyboard. False when there is none.
    bool tab(bool forward);
    /// Return or keypad Enter: presses the button that holds the keyboard, as every dialog does; a
    /// key held down (`repeated`) presses it once, not at the keyboard's rate. False (the key is the
    /// control's own) when the keyboard is on anything but a button.
    bool returnPressed(bool repeated = false);

    // --- the event handlers, by their controls' names ---
    void BtnF1_Click();
    void BtnLFM_Click();
    void BtnDIRECT_Click();
    void BtnREG_Click();
    void ChkAll_Click();
    void CBoxExtREF_Click();
    void CBoxExtDIRECT_Click();
    void BtnC1_Click();
    void BtnSave_Click();
    void BtnAct_Click();
    void BtnPWR_Click();
    void BtnWrProf_Click();
    void BtnRdProf_Click();
    void BtnExit_Click();
    /// The unload step: closes the device handle, then tells the face to end the program. Runs once.
    void Form_Unload();

    // --- layout procedures ---
    /// Main panel to its home positions, register map parked.
    void ShowMainPanel();
    /// Register map into the main panel's place, main panel parked.
    void ShowRegisterMap();

    // --- the window's state ---
    /// The named control; a name the window does not have is a programming error and aborts.
    const ControlState& control(std::string_view name) const;
    const std::string& text(std::string_view name) const { return control(name).text; }
    /// A frame line ("Line1" .. "Line5") as it stands now.
    const LineState& line(std::string_view name) const;
    /// DIRECT when BtnDIRECT is green, else LFM when BtnLFM is green, else fixed frequency.
    chip::Mode currentMode() const;
    /// The control that holds the keyboard; empty when none does.
    const std::string& focused() const { return focused_; }
    /// Whole inside the client area, where the user can see it.
    bool inSight(std::string_view name) const;
    /// Shown, enabled and in sight: where Tab may stop.
    bool reachable(std::string_view name) const;
    bool unloaded() const { return unloaded_; }
    /// The status line: what the last press that talks to the board sent and where, or its refusal or the
    /// board's message; empty before the first. With more than one board attached it names the board the
    /// press went to.
    const std::string& status() const { return status_; }
    /// The window's title: the application's caption, and after it the serial number of the board chosen
    /// (none chosen: the caption alone), so that two windows on two boards can be told apart.
    std::string windowTitle() const;

    // --- what screen readers are told ---
    /// Shown and in sight: a parked control is hidden from screen readers, not merely out of view.
    bool exposed(std::string_view name) const;
    /// The control's name: its label's caption as it reads now, else its own name in the table, else
    /// its caption.
    std::string accessibleName(std::string_view name) const;
    /// What a reader adds to the name: the pin-out in words, the chip's power in words.
    std::string accessibleDescription(std::string_view name) const;
    /// The buttons that hold a state: the mode buttons and BtnPWR.
    static bool holdsState(std::string_view name);
    /// A mode button of the mode in force, or BtnPWR while the chip is powered down: shown pressed in.
    bool stateOn(std::string_view name) const;

    // --- the program's own changes, each passed on to the face ---
    void setText(std::string_view name, std::string_view text);
    /// Sets the text in a list's edit field, choosing the item of that text when there is one.
    void setListText(std::string_view name, std::string_view text);
    /// Changes a check box's mark and, when it changed, runs its handler, as a user's click would.
    void setChecked(std::string_view name, bool checked);
    void setEnabled(std::initializer_list<std::string_view> names, bool enabled);
    void setVisible(std::initializer_list<std::string_view> names, bool visible);
    void setLeft(std::string_view name, int left);
    void setTop(std::string_view name, int top);
    void setBackColor(std::string_view name, VbColor color);

    /// Every packet the window sends goes through here.
    ops::Operations& operations() { return ops_; }
    boardlink::BoardLink& board() { return board_; }

  private:
    struct Entry {
        const ControlRow* row = nullptr;
        ControlState state;
    };
    /// What the fixed-frequency and LFM mode switches do differently.
    struct MainMode {
        std::string_view activeButton;
        int frameLeft;
        bool line5Visible;
        int foutTop;
        std::string_view foutCaption;
        bool lfmInView;
    };

    Entry& entry(std::string_view name);
    const Entry& entry(std::string_view name) const;
    LineState& lineRef(std::string_view name);
    void lineChanged(std::string_view name);
    void runMarkHandler(std::string_view name);
    void leaveIfUnreachable();
    void enterMainMode(const MainMode& mode);
    void colourModeButtons(std::string_view active);
    void setFrameLeft(int x);
    void setLineVisible(std::string_view name, bool visible);
    /// Moves every control of `panel` to its home Left, or to the Left the layout switch gives it.
    void placePanel(Panel panel, bool moved);
    bool leavingDirect() const;
    void warn(std::string_view text);
    void setStatus(std::string text);
    /// The status after a press: `done` when every packet reached the board, else what the user was told.
    void finish(const ops::Outcome& outcome, std::string done);
    /// The refusal of the first list that "Записать данные" reads in `mode` and whose text is no item of it.
    std::string listRefusal(chip::Mode mode) const;
    /// A six-digit word pasted into a map row's first box: true when it filled the row's three boxes.
    bool fillMapRow(std::string_view name, std::string_view text);
    char decimalSeparator() const;

    boardlink::BoardLink& board_;
    boardlink::MessageSink& messages_;
    ClosingWording closing_;
    ops::Operations ops_{board_, messages_};
    PanelView* view_ = nullptr;
    std::map<std::string, Entry, std::less<>> controls_;
    std::array<std::pair<std::string_view, LineState>, 5> lines_;
    std::string focused_;
    std::string status_;
    bool unloaded_ = false;
};

}  // namespace panel
