#pragma once
// frmMain, the program's only window: the Qt face of panel::PanelLogic. It creates its controls from the
// control table, passes on every change the user (or a test) makes to a control, and applies what the
// logic decides. The handlers keep their names here and run the logic's.
#include <QFont>
#include <QMargins>
#include <QWidget>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/qt/caption_button.h"
#include "app/qt/panel.h"
#include "app/qt/pictures.h"
#include "app/qt/qt_file_dialogs.h"
#include "chip/plans.h"
#include "link/board_link.h"
#include "link/user_notice.h"
#include "panel/panel_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QScrollArea;

namespace app {

class FrmMain;

/// The window's client area at its designed size: the controls stand on it, it draws the background and
/// the frame lines, and the window scrolls it where the screen has less room.
class ClientArea final : public QWidget {
    Q_OBJECT
  public:
    explicit ClientArea(FrmMain& window, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FrmMain& window_;
};

/// The program's style, for QApplication::setStyle before the window is made: Fusion, with a narrower
/// drop-down button on the window's lists. Under it a list makes its drop-down only when first opened.
QStyle* programStyle();

/// The application's font as the window found it, and whether that was the desktop's: Qt stops following
/// the desktop's font once a program has set the application's, as the window does while it is made.
struct DesktopFont {
    QFont left;
    bool follows = false;
};

/// The font the application takes when the desktop's theme changes, if any: the desktop's new one where
/// the application had the desktop's and nobody has set another since the window left it.
std::optional<QFont> desktopFontToTake(const DesktopFont& kept, const QFont& now, const QFont& desktops);

/// Qt's own texts (a box's context menu, a message box's buttons) in Russian, whatever the locale.
/// False where Qt's Russian translations are not installed: they then stay English.
bool installRussianQtTexts();

/// Shows the logic's choice in a list as it holds it: item `index` (none when negative) and `text` in the
/// edit field, which may differ from the item when the user typed it.
void showListChoice(QComboBox* box, int index, const QString& text);

class FrmMain : public QWidget {
    Q_OBJECT
  public:
    FrmMain(boardlink::BoardLink& board, boardlink::MessageSink& messages, QWidget* parent = nullptr);
    ~FrmMain() override;

    // --- event handlers: the logic's, as a click on the control runs them ---
    void BtnF1_Click() { logic_.BtnF1_Click(); }
    void BtnLFM_Click() { logic_.BtnLFM_Click(); }
    void BtnDIRECT_Click() { logic_.BtnDIRECT_Click(); }
    void BtnREG_Click() { logic_.BtnREG_Click(); }
    void ChkAll_Click() { logic_.ChkAll_Click(); }
    void CBoxExtREF_Click() { logic_.CBoxExtREF_Click(); }
    void CBoxExtDIRECT_Click() { logic_.CBoxExtDIRECT_Click(); }
    void BtnC1_Click() { logic_.BtnC1_Click(); }
    void BtnSave_Click() { logic_.BtnSave_Click(); }
    void BtnAct_Click() { logic_.BtnAct_Click(); }
    void BtnPWR_Click() { logic_.BtnPWR_Click(); }
    void BtnWrProf_Click() { logic_.BtnWrProf_Click(); }
    void BtnRdProf_Click() { logic_.BtnRdProf_Click(); }
    void BtnExit_Click() { logic_.BtnExit_Click(); }
    /// The unload step: closes the device handle, then ends the program with exit code 0. Runs once.
    void Form_Unload() { logic_.Form_Unload(); }

    // --- layout procedures ---
    void ShowMainPanel() { logic_.ShowMainPanel(); }
    void ShowRegisterMap() { logic_.ShowRegisterMap(); }

    /// DIRECT when BtnDIRECT is green, else LFM when BtnLFM is green, else fixed frequency.
    chip::Mode currentMode() const { return logic_.currentMode(); }
    /// The window's logic, which holds every control's state.
    panel::PanelLogic& logic() { return logic_; }
    /// From now on a press's board requests run on a worker thread, and what they hand back reaches the
    /// logic here by a queued call: the window repaints and takes clicks while the board is slow.
    void runRequestsOnWorker();

    // --- the controls, by their names ---
    /// The named control; a name the window does not have is a programming error and aborts.
    QWidget* control(std::string_view name) const;
    CaptionButton* button(std::string_view name) const;
    QLineEdit* textBox(std::string_view name) const;
    QComboBox* list(std::string_view name) const;
    QCheckBox* checkBox(std::string_view name) const;
    QLabel* label(std::string_view name) const;

    /// A button's stored back colour.
    VbColor backColor(std::string_view buttonName) const { return logic_.control(buttonName).backColor; }
    void setBackColor(std::string_view buttonName, VbColor color) { logic_.setBackColor(buttonName, color); }
    /// Where a control stands now, in twips.
    TwipsRect twips(std::string_view name) const { return logic_.control(name).rect; }
    void setLeft(std::string_view name, int left) { logic_.setLeft(name, left); }
    void setTop(std::string_view name, int top) { logic_.setTop(name, top); }
    /// Sets the text in a list's edit field, selecting the item of that text when there is one.
    void setListText(std::string_view name, std::string_view text) { logic_.setListText(name, text); }
    void enableControls(std::initializer_list<std::string_view> names, bool enabled) {
        logic_.setEnabled(names, enabled);
    }
    void showControls(std::initializer_list<std::string_view> names, bool visible) {
        logic_.setVisible(names, visible);
    }

    /// A frame line ("Line1" .. "Line5") as it stands now.
    const LineState& line(std::string_view name) const { return logic_.line(name); }
    /// The status line below the frame: what the last press sent and where.
    StatusLine* statusLine() const { return status_; }

    /// The client area at its designed size: every control, the status line, the background and the
    /// frame lines are its. The window shows it whole where the screen has room, and scrolls it where not.
    ClientArea* client() const { return client_; }
    QScrollArea* scrollArea() const { return scroll_; }
    /// The window's menu as the logic gives it now (the boards read again): open, save, «Плата». The
    /// context menu on the window's background shows it; each entry runs the logic's command.
    std::unique_ptr<QMenu> makeMenu();
    /// The dialogs of the window's file commands.
    QtFileDialogs& fileDialogs() { return fileDialogs_; }

    /// Set once the window starts to go: from then on screen readers are told of no control.
    bool tearingDown() const { return tearingDown_; }

    /// The controls a screen reader finds in the window, in the table's order: those made, shown and
    /// in sight. Parked controls stay shown in the toolkit's sense, so the window's accessible
    /// interface leaves them out itself.
    QList<QWidget*> exposedControls() const;
    /// The mark around the control that holds the keyboard; hidden while none of ours does.
    QWidget* focusMark() const { return focusMark_; }
    /// Drawn in the desktop's palette without the texture: the user asked for High Contrast
    /// (highContrastAsked). Else the window keeps its own look on any desktop theme.
    bool highContrast() const { return highContrast_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    /// A right click on the background or the menu key: the window's menu.
    void contextMenuEvent(QContextMenuEvent* event) override;
    /// Tab and Shift+Tab: the logic's order, which passes over every control out of sight, hidden or
    /// disabled.
    bool focusNextPrevChild(bool next) override;
    /// Return and keypad Enter on a control: the logic presses the button under the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class View;
    friend class View;
    friend class ClientArea;

    QWidget* createControl(const ControlRow& row);
    /// Makes a control from its row in the state the logic holds for it now.
    QWidget* makeControl(const ControlRow& row);
    /// The control's widget if it is made, or made now because the logic has brought it into view; else null.
    QWidget* madeControl(std::string_view name);
    /// Puts the logic's view in place: from here on every change the logic makes reaches the widgets.
    void attachView();
    void forwardUserChanges(const ControlRow& row, QWidget* widget);
    /// The control of ours that holds `widget` (a list's own edit field counts as the list); empty if none.
    std::string ownerName(QWidget* widget) const;
    /// What screen readers are told of a control: its name, description and pressed-in state.
    void describe(std::string_view name);
    /// Puts the focus mark around the control that holds the keyboard, over every other control.
    void placeFocusMark();
    /// Ctrl+O and Ctrl+S, from the logic's entries.
    void bindShortcuts();
    /// A drag over the window, or its drop: a single local file is opened. True when the event was ours.
    bool fileDragged(QObject* watched, QEvent* event);
    /// The background and the frame lines, on the part `area` of the client area.
    void paintClient(QPainter& painter, const QRect& area);
    /// The window as large as the client area, or as the screen's available area leaves room for, the
    /// rest scrolled; and inside that area.
    void fitToScreen();
    /// The pictures again at the screen's device pixel ratio.
    void showPictures();
    /// A label and the controls it names, as far as both are made.
    void joinBuddies(const ControlRow& row, QWidget* widget);
    /// The window's colours for the desktop's palette as it is now: its own fixed palette, or the
    /// desktop's under High Contrast.
    void applyColours();
    void followDesktopFont();
    QLineEdit* lineEdit(const QString& text, QWidget* parent);
    /// A control in the window's colours as they are now.
    void showInColours(QWidget* widget) const;

    panel::PanelLogic logic_;
    QtFileDialogs fileDialogs_;
    QScrollArea* scroll_ = nullptr;
    ClientArea* client_ = nullptr;
    /// The frame the window manager drew last time the window was fitted.
    QMargins frame_;
    bool screenWatched_ = false;
    bool tearingDown_ = false;
    /// A wheel's turn short of a whole notch (a fine-grained wheel or a touchpad), kept for the next one.
    int wheelRemainder_ = 0;
    std::unique_ptr<panel::PanelView> view_;
    std::map<std::string, const ControlRow*, std::less<>> rows_;
    /// The controls made so far; control() makes any other on demand.
    std::map<std::string, QWidget*, std::less<>> widgets_;
    StatusLine* status_ = nullptr;
    /// Set while the window applies the logic's own changes, which the logic must not hear back.
    bool applying_ = false;
    bool tabBackward_ = false;
    QWidget* focusMark_ = nullptr;
    bool highContrast_ = false;
    DesktopFont desktopFont_;
    /// Set until the constructor has made the controls in view.
    bool beingMade_ = true;
    /// Set at the first paint, after which the window gets its icon and drops the texture made ahead.
    bool painted_ = false;
    std::optional<TextureMadeAhead> textureAhead_;
};

}  // namespace app
