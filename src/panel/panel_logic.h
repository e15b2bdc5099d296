#pragma once
// frmMain without a toolkit: every control's state, the four layouts, what each button reads, asks
// the operations layer and writes back, the messages, the check boxes' handlers and the keyboard's
// order. A face creates its controls from the control table, forwards what the user does to the
// entry points below, and applies to its controls what the logic tells its PanelView.
#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "chip/plans.h"
#include "link/board_link.h"
#include "link/board_list.h"
#include "link/user_notice.h"
#include "ops/operations.h"
#include "panel/control_table.h"
#include "panel/window_files.h"
#include "panel/window_messages.h"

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
    /// The status line below the frame: what the last press sent and where, how far the press under way
    /// has got, or why it sent nothing.
    virtual void setStatus(const std::string& text) = 0;
    /// A press is talking to the board (true) or has finished (false): a busy cursor over the window,
    /// which keeps taking the mouse and the keyboard meanwhile.
    virtual void setBusy(bool busy) = 0;
    /// The unload step has run: the face closes the window and ends its event loop with exit code 0.
    virtual void quit() = 0;
    /// The decimal separator of numbers written back, ',' or '.', as the user's locale has it now.
    virtual char decimalSeparator() const = 0;
    /// The window's title changed (a file opened or saved, another board chosen): PanelLogic::windowTitle().
    virtual void setTitle(const std::string& title) { (void)title; }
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

    // --- where the board requests run ---
    /// From now on a press's board requests run on a worker thread while the face's event loop goes on.
    /// `wake` is called from that thread whenever it has handed something over; the face then calls
    /// deliver() on its UI thread (Qt: a queued call; Win32: a posted message). Without it (the start)
    /// a request runs on the thread that pressed; either way its boxes come after it lets the board go.
    void runRequestsOnWorker(std::function<void()> wake);
    /// On the UI thread: applies what the running request has handed over, in order (progress, the
    /// view's changes), and once it is done its messages and the press's last steps. Waits while a
    /// handler of the window is on the stack (a message box's nested loop): it runs when that returns.
    void deliver();
    /// From a press that talks to the board until its last box has been closed.
    bool pressRunning() const { return press_.has_value(); }
    /// The window is asked to close (its close box, Alt+F4, the system, "Выйти из программы"). A press
    /// under way stops before its next packet, and one box says how far it got; then the unload step runs
    /// (once). False while a message box of the window is up: the window closes once it is gone.
    bool close();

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
    /// The mouse wheel turned `notches` notches over a list, positive away from the user (toward its
    /// earlier items). Only the list that holds the keyboard changes, one item a notch and no further
    /// than its first or last: a turn over any other list, made to scroll the window or without looking,
    /// must not choose a value the next press would send. True when the turn was the list's own.
    bool wheelTurned(std::string_view name, int notches);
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
    /// The unload step: closes the device handle, then tells the face to end the program. Runs once;
    /// close() is the way in while a press may be under way.
    void Form_Unload();

    // --- the window's files and its board: the menu (window_files.h) ---
    /// The dialogs of the open and save commands (the face's, which must outlive the logic or be taken
    /// back first); without them those commands say on the status line that they cannot run.
    void setFileDialogs(FileDialogs* dialogs) { dialogs_ = dialogs; }
    /// Where «Плата» lists the attached boards from: a face passes its ChosenBoard::boards(), the list
    /// `pll-ctl boards` prints (nullopt: the USB library cannot be loaded). Without one the link's library
    /// is listed.
    using BoardSource = std::function<std::optional<std::vector<boardlink::AttachedBoard>>()>;
    void setBoardSource(BoardSource source) { boardSource_ = std::move(source); }
    /// The menu as it reads now: «Открыть файл профилей…» (Ctrl+O), «Сохранить в файл профилей…»
    /// (Ctrl+S), «Плата» with the attached boards (serial number and description, the one the window
    /// talks to checked). A face asks for it each time its menu opens: the boards are read again then (not
    /// while a press holds the board: the last list is shown, its entries disabled).
    std::vector<MenuEntry> menu();
    /// The menu's entries that have shortcuts (open and save), as menu() gives them: a face binds their keys
    /// once, when its window is made, without reading the boards.
    static std::vector<MenuEntry> commands();
    /// The entry of `id` was chosen. An id no entry has does nothing.
    void menuChosen(unsigned id);
    /// Ctrl with `letter` (either case): runs the entry of that shortcut. False when no entry has it.
    bool shortcutPressed(char letter);
    /// Opens the profile file at `path` (UTF-8) as the open dialog's choice is opened: the checks of
    /// `pll-ctl apply` (a refused file: its message in a box, the window unchanged), a choice among
    /// several profiles, then the window filled; nothing is sent. `pll-panel FILE` at the start and a file
    /// dropped on the window come here. False when nothing was opened.
    bool openFile(const std::string& path);
    /// The window talks to the board of `serial` from now on ("" : device 0). Refused (status line) while
    /// a press holds the board.
    void chooseBoard(const std::string& serial);
    /// The file last opened or saved in this run (UTF-8); empty before the first.
    const std::string& currentFile() const { return currentFile_; }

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
    /// (none chosen: the caption alone), so that two windows on two boards can be told apart, then the
    /// name of the file last opened or saved (none yet: nothing).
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
    /// A press's board requests, run on the worker (or inline); what it hands to the UI goes through toUi().
    using Request = std::function<ops::Outcome()>;
    /// The press's last steps on the UI thread, once its boxes have been shown.
    using Then = std::function<void(const ops::Outcome&)>;
    struct Running {
        std::string caption;  ///< of the control pressed, for the status line
        bool changesLayout;   ///< its last steps switch controls on and off, so the mode buttons wait
        Then then;
    };
    /// Counts the window's entry points on the stack: a message box's nested loop runs inside one.
    class Entered {
      public:
        explicit Entered(PanelLogic& logic) : logic_(logic) { ++logic_.depth_; }
        ~Entered() {
            if (--logic_.depth_ == 0) logic_.afterEntries();
        }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;

      private:
        PanelLogic& logic_;
    };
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
    /// What "Записать данные" reads: every box and list of the fixed and LFM layouts, as the user left them.
    chip::WriteDataInputs writeDataInputs() const;
    /// A six-digit word pasted into a map row's first box: true when it filled the row's three boxes.
    bool fillMapRow(std::string_view name, std::string_view text);
    char decimalSeparator() const;

    /// The menu's commands (panel_files.cpp).
    void openFileAsked();
    void saveFileAsked();
    /// openFile() and chooseBoard() from inside an entry point.
    bool openPath(const std::string& path);
    void switchBoard(const std::string& serial);
    /// The status line's reason for not running a menu command now; empty when it may run.
    std::string menuNotNow(std::string_view entry) const;
    /// The file's name becomes the title's, and its folder the dialogs' start.
    void fileUsed(const std::string& path);
    void titleChanged();

    /// Starts a press that talks to the board: `request` on the worker, then its boxes and `then` here.
    void startPress(std::string_view control, bool changesLayout, Request request, Then then);
    /// From the request: a change of the window's state, made on the UI thread in the order handed over.
    void toUi(std::function<void()> change);
    /// The status line's reason for not running a click or tick on `name` now; empty when it may run.
    std::string notNow(std::string_view name) const;
    /// The press's boxes, then its last steps (not when the window is closing).
    void finishPress();
    /// After the outermost entry point has returned: a close that waited, or what the worker handed over.
    void afterEntries();
    /// "Внеш.": the board request of its mark as it stands, then `after` once it is done.
    void externalPress(std::function<void()> after);
    /// The DIRECT layout, once "Внеш." has been cleared.
    void enterDirect();

    boardlink::BoardLink& board_;
    boardlink::MessageSink& messages_;
    ClosingWording closing_;
    HeldNotices notices_;
    ops::Operations ops_{board_, notices_};
    PanelView* view_ = nullptr;
    std::map<std::string, Entry, std::less<>> controls_;
    std::array<std::pair<std::string_view, LineState>, 5> lines_;
    std::string focused_;
    std::string status_;
    bool unloaded_ = false;

    std::function<void()> wake_;
    std::thread worker_;
    std::optional<Running> press_;
    /// The running request's messages; the request's thread fills it, the UI thread shows it once done.
    Outbox outbox_;
    std::mutex handOff_;
    std::vector<std::function<void()>> handed_;  ///< guarded by handOff_
    std::optional<ops::Outcome> result_;         ///< guarded by handOff_: the request has ended
    std::atomic<bool> stop_{false};
    int depth_ = 0;
    bool closePending_ = false;
    bool stopping_ = false;  ///< the window is closing: the running press was told to stop

    FileDialogs* dialogs_ = nullptr;
    BoardSource boardSource_;
    /// The boards the menu listed last, in its order.
    std::vector<boardlink::AttachedBoard> listedBoards_;
    std::string currentFile_;
    std::string lastFolder_;
};

}  // namespace panel
