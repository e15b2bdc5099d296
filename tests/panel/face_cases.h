#pragma once
// One table of requests for every face of the window: each row is what a user does (clicks, typing,
// list choices, ticks), the same request as pll-ctl's arguments, the board it meets and what the
// window must show afterwards. The window's logic runs it headless, the Qt window through its widgets
// and the Win32 window through window messages; each face implements FaceDriver over its own
// controls, and expectSameAsCli() compares its packets with pll-ctl's. Plain C++ and GoogleTest, so a
// MinGW test program builds it too.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/simulated_board.h"
#include "panel/window_files.h"

namespace facecases {

enum class Step {
    Click,   ///< a button
    Type,    ///< replaces the text of a text box or of a list's edit field
    Choose,  ///< a list: its item of that text when it has one, else the text typed into its field
    Tick,    ///< a check box's mark to `checked`
    Paste,   ///< replaces the text of a text box at once, as a paste from the clipboard does
    Focus,   ///< puts the keyboard in a control, as a click into it does
    Wheel,   ///< turns the mouse wheel over a list, `notches` notches (positive: away from the user)
    Open,    ///< Ctrl+O, the open dialog answering the file `text` of the run's folder; a file of several
             ///< profiles: the choice answering item `notches`
    Save,    ///< Ctrl+S, the save dialog answering the file `text` of the run's folder; the question
             ///< about an existing file answered `checked`
};

struct Action {
    Step step;
    std::string control;
    std::string text{};
    bool checked = false;
    int notches = 0;
};

Action click(std::string button);
Action type(std::string box, std::string text);
Action choose(std::string list, std::string text);
Action tick(std::string box, bool checked);
Action paste(std::string box, std::string text);
Action focus(std::string control);
Action wheel(std::string list, int notches);
Action openFile(std::string name, int pick = 0);
Action saveFile(std::string name, bool replace = true);

/// The window's file dialogs in a test: each answers from its list in turn (none left: cancelled), and
/// every question asked is kept.
class ScriptedDialogs final : public panel::FileDialogs {
  public:
    std::optional<std::string> askOpenPath(const panel::FileDialogRequest& request) override;
    std::optional<std::string> askSavePath(const panel::FileDialogRequest& request) override;
    bool confirm(const std::string& text, const std::string& title) override;
    std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                  const std::vector<std::string>& items) override;

    std::vector<std::string> openPaths, savePaths;
    std::vector<bool> answers;
    std::vector<int> picks;
    std::vector<panel::FileDialogRequest> requests;  ///< every file dialog asked, in order
    std::vector<std::string> questions;              ///< every confirm() text
    std::vector<std::vector<std::string>> lists;     ///< every chooseItem() list
};

/// What the user does, as one face does it to its own controls.
class FaceDriver {
  public:
    virtual ~FaceDriver() = default;
    virtual void click(const std::string& button) = 0;
    /// Replaces the whole text of a text box, or of a list's edit field, as typing or a paste would.
    virtual void type(const std::string& box, const std::string& text) = 0;
    /// Chooses item `index` of a list from its drop-down.
    virtual void pick(const std::string& list, int index) = 0;
    virtual void tick(const std::string& box, bool checked) = 0;
    /// Pastes `text` over a text box's whole text at once; a face whose typing is already whole-text does
    /// just that.
    virtual void paste(const std::string& box, const std::string& text) { type(box, text); }
    /// Gives the keyboard to a control.
    virtual void focus(const std::string& control) = 0;
    /// Turns the wheel with the mouse over a list, wherever the keyboard is.
    virtual void wheel(const std::string& list, int notches) = 0;
    /// Ctrl+`letter` on the window, as the user presses it in this face. A face that has no way yet
    /// fails the row.
    virtual void shortcut(char letter);
    /// The dialogs the face's window asks, installed by the face in place of its own; null: the face
    /// cannot run a file row.
    virtual ScriptedDialogs* dialogs() { return nullptr; }
};

/// Does one action through a face: a Choose becomes a pick of the list's item, or typing.
void perform(const Action& action, FaceDriver& face);
void perform(const std::vector<Action>& actions, FaceDriver& face);

/// A text the window shows after a request, as a user whose decimal separator is ',' sees it, and as
/// one whose separator is '.' does (empty: the same).
struct Shown {
    std::string control;
    std::string withComma;
    std::string withPoint{};
    const std::string& expected(char separator) const {
        return separator == '.' && !withPoint.empty() ? withPoint : withComma;
    }
};

/// How a row's request ends.
enum class Ending { Sent, Refused, BoardAbsent, Dropped };

struct FaceCase {
    std::string name;
    std::vector<Action> before;    ///< brings the window to the row's layout; not compared
    std::vector<Action> request;   ///< the request itself, from a clean record of calls and messages
    std::vector<std::string> cli;  ///< pll-ctl's arguments after --simulate
    Ending ending = Ending::Sent;
    int goneAtPacket = -1;  ///< Dropped: the presence check before this packet (from 0) finds no board
    /// Texts the window shows after the request.
    std::vector<Shown> shown{};
    /// The window's messages, in order; for a refusal with none given, exactly one message of any text.
    std::vector<std::string> messages{};
    /// The status line after the request (its `control` unused); with none given, what the user was last
    /// told for a request that sent nothing, and some report for one that was sent.
    Shown status{};
};

const std::vector<FaceCase>& faceCases();
/// A row by its name in a test's report.
inline void PrintTo(const FaceCase& row, std::ostream* os) {
    *os << row.name;
}

/// One row pressed with one decimal separator: every face runs each row with both.
struct Run {
    const FaceCase* row;
    char separator;
};
/// Every row, with "," and then ".".
std::vector<Run> runsInBothSeparators();
/// The test's name of a run: the row's name and "_comma" or "_point".
std::string runName(const Run& run);

/// Readies a board for a row's request: gone from the start, or going at a packet. Called on the
/// face's board and on pll-ctl's alike, each with a clean record of calls.
void prepareBoard(const FaceCase& row, boardlink::SimulatedBoard& board);

/// What a face did with a row's request.
struct FaceResult {
    std::vector<std::array<std::uint8_t, 16>> packets;
    std::vector<boardlink::UsbOp> ops;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> shown;  ///< the row's `shown` controls, as they read now
    char decimalSeparator = ',';
    std::string status{};  ///< the status line as the face shows it
};

/// Runs pll-ctl on its own simulated board with the row's arguments and checks (GoogleTest EXPECTs)
/// that the face sent the same packets in the same library calls, said what the row says, and shows
/// the row's texts.
void expectSameAsCli(const FaceCase& row, const FaceResult& face);

/// A row through a profile file: the window saves what it would send and pll-ctl applies the file, or
/// the window opens a file and sends what pll-ctl apply sends for it. Same packets in both.
struct FileCase {
    std::string name;
    /// Files put in the run's folder first: name and contents.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Action> before;    ///< the window's state, and its open or save; not compared
    std::vector<Action> press;     ///< the press compared, from a clean record of calls
    std::vector<std::string> cli;  ///< pll-ctl's arguments after --simulate; "{dir}/" stands for the folder
    std::vector<Shown> shown{};    ///< texts the window shows after `before`
};

const std::vector<FileCase>& fileCases();
inline void PrintTo(const FileCase& row, std::ostream* os) {
    *os << row.name;
}
struct FileRun {
    const FileCase* row;
    char separator;
};
inline void PrintTo(const FileRun& run, std::ostream* os) {
    *os << run.row->name << " with '" << run.separator << "'";
}
std::vector<FileRun> fileRunsInBothSeparators();
std::string runName(const FileRun& run);

/// The run's folder of files (UTF-8), made once per test program; `name` inside it.
std::string filesFolder();
std::string fileIn(const std::string& name);
/// Empties the folder and writes the row's files into it.
void writeCaseFiles(const FileCase& row);
/// The packets pll-ctl sends for the row on a simulated board of its own; checks that it succeeds.
std::vector<std::array<std::uint8_t, 16>> cliPackets(const FileCase& row);

/// The library calls of a board, by kind.
std::vector<boardlink::UsbOp> opsOf(const boardlink::SimulatedBoard& board);

}  // namespace facecases
