#pragma once
// frmMain, the program's only window. Its controls hold all the state the handlers share; the
// handlers are public members named after their control and event, each connected to its control
// in one table in the constructor.
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "app/caption_button.h"
#include "app/panel.h"
#include "chip/plans.h"
#include "link/board_link.h"
#include "link/user_notice.h"
#include "ops/operations.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace app {

/// A frame line as it stands now, in twips.
struct LineState {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    VbColor color = kWindowText;
    bool visible = true;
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

class FrmMain : public QWidget {
    Q_OBJECT
  public:
    FrmMain(boardlink::BoardLink& board, boardlink::MessageSink& messages, QWidget* parent = nullptr);

    // --- event handlers ---
    /// Enters fixed-frequency mode; the jumper warning first when DIRECT mode is left.
    void BtnF1_Click();
    /// Enters LFM mode; the jumper warning first when DIRECT mode is left.
    void BtnLFM_Click();
    /// Enters DIRECT mode (clearing "Внеш." on the way) and shows the DIRECT instructions last.
    void BtnDIRECT_Click();
    /// Enters the register map view; the jumper warning first when DIRECT mode is left.
    void BtnREG_Click();
    /// Ticks or clears the eleven register boxes of the map; CBoxReg07 is the user's alone.
    void ChkAll_Click();
    /// Clearing "Внешний генератор Fоп" puts the reference frequency back to its start value.
    void CBoxExtREF_Click();
    /// "Внеш.": ticked hands the board to external control and locks the profile and write controls.
    void CBoxExtDIRECT_Click();
    /// The hidden self-test: two cleaning passes over Text1, each written back.
    void BtnC1_Click();
    /// "Записать данные": prepares the inputs, runs the plans and sends the words (or the DIRECT pin packet).
    void BtnSave_Click();
    /// "Включить профиль": makes the profile in CBoxActP the active one.
    void BtnAct_Click();
    /// Switches the chip's power; the button's caption and colour are the only record of it.
    void BtnPWR_Click();
    /// "Записать профиль": the ticked map rows into the profile chosen in CBoxREG.
    void BtnWrProf_Click();
    /// "Считать профиль": the twelve registers of the profile chosen in CBoxREG into the map.
    void BtnRdProf_Click();
    /// Unloads the window, which ends the program.
    void BtnExit_Click();
    /// The unload step: closes the device handle, then ends the program with exit code 0. Runs once.
    void Form_Unload();

    // --- layout procedures ---
    /// Main panel to its home positions, register map parked.
    void ShowMainPanel();
    /// Register map into the main panel's place, main panel parked.
    void ShowRegisterMap();

    /// DIRECT when BtnDIRECT is green, else LFM when BtnLFM is green, else fixed frequency.
    chip::Mode currentMode() const;

    // --- the controls, by their names ---
    /// The named control; a name the window does not have is a programming error and aborts.
    QWidget* control(std::string_view name) const;
    CaptionButton* button(std::string_view name) const;
    QLineEdit* textBox(std::string_view name) const;
    QComboBox* list(std::string_view name) const;
    QCheckBox* checkBox(std::string_view name) const;
    QLabel* label(std::string_view name) const;

    /// A button's stored back colour.
    VbColor backColor(std::string_view buttonName) const;
    void setBackColor(std::string_view buttonName, VbColor color);
    /// Where a control stands now, in twips.
    TwipsRect twips(std::string_view name) const;
    void setLeft(std::string_view name, int left);
    void setTop(std::string_view name, int top);
    /// Sets the text in a list's edit field, selecting the item of that text when there is one.
    void setListText(std::string_view name, std::string_view text);
    void enableControls(std::initializer_list<std::string_view> names, bool enabled);
    void showControls(std::initializer_list<std::string_view> names, bool visible);

    /// A frame line ("Line1" .. "Line5") as it stands now.
    const LineState& line(std::string_view name) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Tab and Shift+Tab: the designed order, passing over every control out of sight, hidden or disabled.
    bool focusNextPrevChild(bool next) override;

  private:
    struct Entry {
        QWidget* widget = nullptr;
        const ControlRow* row = nullptr;
        TwipsRect rect;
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

    QWidget* createControl(const ControlRow& row);
    /// The text of a text box, or of a list's edit field, as UTF-8.
    std::string textOf(std::string_view name) const;
    static void applyListText(QComboBox* box, const QString& text);
    void connectHandlers();
    void enterMainMode(const MainMode& mode);
    void colourModeButtons(std::string_view active);
    void setFrameLeft(int x);
    void setLineVisible(std::string_view name, bool visible);
    LineState& lineRef(std::string_view name);
    /// Moves every control of `panel` to its home Left, or to the Left the layout switch gives it.
    void placePanel(Panel panel, bool moved);
    Entry& entry(std::string_view name);
    const Entry& entry(std::string_view name) const;
    bool leavingDirect() const;

    boardlink::BoardLink& board_;
    boardlink::MessageSink& messages_;
    /// Every packet the window sends goes through here.
    ops::Operations ops_{board_, messages_};
    std::map<std::string, Entry, std::less<>> controls_;
    std::array<std::pair<std::string_view, LineState>, 5> lines_;
    bool unloaded_ = false;
};

}  // namespace app
