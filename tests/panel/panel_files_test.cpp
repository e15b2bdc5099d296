// The window's profile files and its board choice, through its logic alone: a save that pll-ctl applies
// as the window presses, an open that presses as pll-ctl applies, refused files that change nothing, a
// file's other profiles kept, and the menu with its boards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "face_cases.h"
#include "headless_window.h"
#include "link/fault_lib/fault_boards.h"
#include "ops/bad_profile_files.h"
#include "ops/output_file.h"
#include "ops/profile_file.h"
#include "panel/control_table.h"

namespace paneltest {
namespace {

namespace fs = std::filesystem;
using facecases::FileRun;

// Runs every FileCase once with ',' and once with '.'.
class FilesVersusCli : public ::testing::TestWithParam<FileRun> {};

// The files are written first, then `before` opens or saves through the scripted dialogs. Only the
// press that follows is compared with pll-ctl apply.
TEST_P(FilesVersusCli, TheWindowsPressAndPllCtlApplySendTheSamePackets) {
    const facecases::FileCase& row = *GetParam().row;
    const char separator = GetParam().separator;
    facecases::writeCaseFiles(row);
    HeadlessWindow w;
    w.view.separator = separator;
    facecases::perform(row.before, w);
    // Opening and saving send nothing and say nothing in a box.
    EXPECT_TRUE(w.board.packets().empty());
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{});
    for (const facecases::Shown& s : row.shown)
        EXPECT_EQ(w.logic.text(s.control), s.expected(separator)) << s.control;
    // Clearing here makes the compared packets start at the press, not at anything `before` did.
    w.board.clearCalls();
    facecases::perform(row.press, w);
    const auto packets = w.board.packets();
    // Without this check, a press that sent nothing would match a pll-ctl run that also sent
    // nothing.
    EXPECT_FALSE(packets.empty());
    EXPECT_EQ(packets, facecases::cliPackets(row));
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, FilesVersusCli, ::testing::ValuesIn(facecases::fileRunsInBothSeparators()),
                         [](const auto& info) { return facecases::runName(info.param); });

/// Every control's state, the frame lines, the status line and the title: what a refused file must leave.
struct WindowState {
    // Snapshot of every table control, the five frame lines, the status line, the title and the
    // current file.
    std::vector<panel::ControlState> controls;
    std::vector<panel::LineState> lines;
    std::string status, title, file;

    explicit WindowState(const panel::PanelLogic& logic) {
        for (const panel::ControlRow& row : panel::controlTable())
            controls.push_back(logic.control(row.name));
        for (const char* name : {"Line1", "Line2", "Line3", "Line4", "Line5"})
            lines.push_back(logic.line(name));
        status = logic.status();
        title = logic.windowTitle();
        file = logic.currentFile();
    }
    // Controls are compared field by field; std::equal over both ranges also fails when the counts
    // differ.
    bool operator==(const WindowState& o) const {
        return status == o.status && title == o.title && file == o.file && lines == o.lines &&
               std::equal(controls.begin(), controls.end(), o.controls.begin(), o.controls.end(),
                          [](const panel::ControlState& a, const panel::ControlState& b) {
                              return a.text == b.text && a.selection == b.selection &&
                                     a.checked == b.checked && a.visible == b.visible &&
                                     a.enabled == b.enabled && a.rect == b.rect && a.backColor == b.backColor;
                          });
    }
};

// Binary mode keeps the bytes as written, so a byte-for-byte comparison sees no newline
// translation.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of this statement, before the caller reads
// or opens the file.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

TEST(PanelFiles, EveryRefusedFileLeavesTheWindowAsItWasWithPllCtlsMessage) {
    // From a state far from the start: the LFM layout with texts typed and a map row ticked.
    HeadlessWindow w;
    // Reaching the LFM layout by way of REG, with a map row ticked, a typed Fout and profile 9
    // chosen, gives a state where a partial load would show.
    w.logic.click("BtnREG");
    w.logic.checkToggled("CBoxReg02", true);
    w.logic.click("BtnLFM");
    w.logic.textEdited("TxtFout", "2450,7");
    w.logic.listPicked("CBoxRecP", 9);
    // Calls are cleared after the setup so the later check covers only the refused opens.
    w.board.clearCalls();
    const WindowState before(w.logic);
    const fs::path bad = ops::pathFromUtf8(facecases::fileIn("bad.json"));
    std::vector<profiletest::BadFile> cases = profiletest::badProfileFiles();
    // Two more cases beside the shared bad files: a path never written, and a file of empty text.
    cases.push_back({"missing", "", "nowhere.json"});
    cases.push_back({"empty", "", "в строке 1"});
    for (const profiletest::BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count of two below belongs to this case alone.
        w.messages.messages.clear();
        fs::path path = bad;
        // The missing case points at a file that is never written; every other case overwrites
        // bad.json with its text.
        if (std::string(c.name) == "missing") {
            path = ops::pathFromUtf8(facecases::fileIn("nowhere.json"));
        } else {
            writeText(path, c.text);
        }
        // The file through the dialog, and the same file as `pll-panel FILE` or a drop gives it.
        w.scripted.openPaths = {ops::pathToUtf8(path)};
        // The same file goes through the dialog and through openFile. Each refusal adds one
        // message, hence exactly two, and they must be identical.
        w.logic.shortcutPressed('O');
        EXPECT_FALSE(w.logic.openFile(ops::pathToUtf8(path)));
        ASSERT_EQ(w.messages.texts().size(), 2u);
        EXPECT_NE(w.messages.texts()[0].find(c.message), std::string::npos) << w.messages.texts()[0];
        EXPECT_EQ(w.messages.texts()[0], w.messages.texts()[1]);
        // Neither route may change any control, line, status, title or current file.
        EXPECT_TRUE(WindowState(w.logic) == before);
        EXPECT_TRUE(w.board.calls().empty());
    }
}

TEST(PanelFiles, PllCtlsMessageForARefusedFileIsTheWindows) {
    // pll-ctl apply prints the same text the window shows in its box.
    const fs::path bad = ops::pathFromUtf8(facecases::fileIn("refused.json"));
    // The first shared bad file, loaded by the window and by the loader pll-ctl uses.
    writeText(bad, profiletest::badProfileFiles().front().text);
    HeadlessWindow w;
    w.logic.openFile(ops::pathToUtf8(bad));
    ASSERT_EQ(w.messages.texts().size(), 1u);
    EXPECT_EQ(w.messages.texts()[0], ops::loadProfileFile(bad).error);
}

// Three profiles: 01 a plan with a comment, 05 register words with a comment, 09 register words
// alone, and a file comment. The save test and the choice test both use this text.
constexpr const char* kOthers = R"({
  "format": "pll5712-profiles", "version": 1, "comment": "стенд Б",
  "profiles": [
    {"profile": 1, "comment": "первый", "plan": {"fout": "2450,7"}},
    {"profile": 5, "comment": "старый", "registers": {"R08": "844680"}},
    {"profile": 9, "registers": {"R00": "000003", "R07": "724001"}}
  ]
})";

TEST(PanelFiles, ASaveIntoAFileOfOtherProfilesReplacesOnlyItsOwnEntry) {
    const fs::path file = ops::pathFromUtf8(facecases::fileIn("others.json"));
    writeText(file, kOthers);
    // Parsed from the same text so the untouched entries can be compared after the save.
    const ops::ProfileFile original = *ops::parseProfileFile(kOthers).file;
    HeadlessWindow w;
    // Profile 5 is chosen, so the save targets the file's existing entry 05.
    w.logic.listPicked("CBoxRecP", 5);
    w.logic.textEdited("TxtFout", "3000");

    // Declined: the file stays byte for byte.
    w.scripted.savePaths = {ops::pathToUtf8(file)};
    // The single answer, false, declines the overwrite question.
    w.scripted.answers = {false};
    w.logic.shortcutPressed('S');
    ASSERT_EQ(w.scripted.questions.size(), 1u);
    EXPECT_EQ(
        w.scripted.questions[0],
        "Файл «others.json» уже есть. Запись профиля 05 в нём будет заменена; профили 01, 09 останутся как "
        "есть. Продолжить?");
    // The file must match kOthers exactly, and no current file is set after a declined save.
    EXPECT_EQ(readAll(file), kOthers);
    EXPECT_TRUE(w.logic.currentFile().empty());

    // The same save again, this time answered yes.
    w.scripted.savePaths = {ops::pathToUtf8(file)};
    w.scripted.answers = {true};
    w.logic.shortcutPressed('S');
    const ops::ParsedFile saved = ops::loadProfileFile(file);
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.file->comment, "стенд Б");
    ASSERT_EQ(saved.file->profiles.size(), 3u);
    // Entries 0 and 2 are unchanged, and the replaced entry stays at index 1, where 05 was.
    EXPECT_EQ(saved.file->profiles[0], original.profiles[0]);
    EXPECT_EQ(saved.file->profiles[2], original.profiles[2]);
    const ops::ProfileEntry& own = saved.file->profiles[1];
    EXPECT_EQ(own.profile, 5);
    // The new entry is a plan and its comment is empty; the old entry's comment is not carried
    // over.
    EXPECT_TRUE(own.isPlan);
    EXPECT_TRUE(own.comment.empty());
    EXPECT_NE(
        std::find(own.plan.begin(), own.plan.end(), std::pair<std::string, std::string>{"fout", "3000"}),
        own.plan.end());
    EXPECT_EQ(w.logic.status(), "Профиль 05 сохранён в файл «others.json»");
    EXPECT_EQ(w.logic.windowTitle(), std::string(boardlink::kAppTitle) + " — others.json");
    // rfind at position 0 tests a prefix: the view's last change is the status line.
    EXPECT_EQ(w.view.log.back().rfind("setStatus", 0), 0u);
    EXPECT_NE(std::find(w.view.log.begin(), w.view.log.end(),
                        "setTitle window=" + std::string(boardlink::kAppTitle) + " — others.json"),
              w.view.log.end());

    // Another profile is added after the others, with the question saying so.
    w.logic.listPicked("CBoxRecP", 12);
    w.scripted.savePaths = {ops::pathToUtf8(file)};
    w.scripted.answers = {true};
    // A lowercase 's' saves like 'S'.
    w.logic.shortcutPressed('s');
    EXPECT_EQ(
        w.scripted.questions.back(),
        "Файл «others.json» уже есть. В него будет добавлен профиль 12; профили 01, 05, 09 останутся как "
        "есть. Продолжить?");
    const ops::ParsedFile added = ops::loadProfileFile(file);
    ASSERT_TRUE(added.ok());
    ASSERT_EQ(added.file->profiles.size(), 4u);
    EXPECT_EQ(added.file->profiles[3].profile, 12);
    // Saving sends nothing to the board and shows no message across all three saves.
    EXPECT_TRUE(w.board.calls().empty());
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{});
}

// A file that does not parse as a profile file is refused before any question and is left byte for
// byte.
TEST(PanelFiles, AFileThatIsNoProfileFileIsNotOverwritten) {
    const fs::path file = ops::pathFromUtf8(facecases::fileIn("notes.txt"));
    writeText(file, "заметки\n");
    HeadlessWindow w;
    w.scripted.savePaths = {ops::pathToUtf8(file)};
    w.scripted.answers = {true};
    w.logic.shortcutPressed('S');
    EXPECT_EQ(readAll(file), "заметки\n");
    ASSERT_EQ(w.messages.texts().size(), 1u);
    EXPECT_EQ(w.messages.texts()[0].rfind("Файл «notes.txt» не записан", 0), 0u) << w.messages.texts()[0];
    EXPECT_TRUE(w.scripted.questions.empty());
}

// Each case brings the window to a state whose save is refused; the request list stays empty, so
// no dialog was opened.
TEST(PanelFiles, SavesThatWriteNoProfileAreRefusedBeforeAnyDialog) {
    struct Case {
        const char* name;
        std::vector<facecases::Action> actions;
        const char* message;  ///< a part of the message
    };
    const Case cases[] = {
        {"DIRECT", {facecases::click("BtnDIRECT")}, "В режиме DIRECT профиль не записывается"},
        {"active-profile row",
         {facecases::click("BtnREG"), facecases::tick("CBoxReg09", true)},
         "Строка Reg09"},
        {"press refused", {facecases::type("TxtFout", "99999999")}, "частоты выходного сигнала"},
        {"no list item", {facecases::type("CBoxIcp", "7 мА")}, "«Ток накачки»"},
        {"short map box",
         {facecases::click("BtnREG"), facecases::tick("CBoxReg02", true), facecases::type("TxtR021", "5")},
         "Строка Reg02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessWindow w;
        facecases::perform(c.actions, w);
        // Messages from the setup actions are dropped, so only the save's own message is counted.
        w.messages.messages.clear();
        // The save goes through the menu command instead of the shortcut.
        w.logic.menuChosen(panel::kSaveFileCommand);
        ASSERT_EQ(w.messages.texts().size(), 1u);
        EXPECT_NE(w.messages.texts()[0].find(c.message), std::string::npos) << w.messages.texts()[0];
        EXPECT_TRUE(w.scripted.requests.empty());
    }
}

TEST(PanelFiles, TheDialogsStartInTheFolderOfTheFileLastUsedAndOfferItsName) {
    // Names beyond ASCII: on Windows a path made from a narrow text would take another code page.
    const fs::path sub = ops::pathFromUtf8(facecases::filesFolder()) / ops::pathFromUtf8("папка");
    fs::create_directories(sub);
    const fs::path file = sub / ops::pathFromUtf8("профили.json");
    writeText(file, profiletest::profiles(R"({"profile": 3, "plan": {"mode": "lfm"}})"));
    HeadlessWindow w;
    w.scripted.openPaths = {ops::pathToUtf8(file)};
    w.logic.menuChosen(panel::kOpenFileCommand);
    ASSERT_EQ(w.scripted.requests.size(), 1u);
    // No file has been used yet, so the first dialog starts with an empty folder.
    EXPECT_EQ(w.scripted.requests[0].folder, "");
    EXPECT_EQ(w.scripted.requests[0].pattern, "*.json");
    // A file with one profile loads at once with no choice asked; the status tells that nothing
    // went to the board.
    EXPECT_EQ(w.logic.status(), "Открыт файл «профили.json»: профиль 03 (ЛЧМ); плате ничего не отправлено");
    EXPECT_EQ(w.logic.currentMode(), chip::Mode::Lfm);
    EXPECT_EQ(w.logic.windowTitle(), std::string(boardlink::kAppTitle) + " — профили.json");
    // Cancelled: nothing happens, and the next dialog still starts there.
    w.logic.menuChosen(panel::kSaveFileCommand);
    ASSERT_EQ(w.scripted.requests.size(), 2u);
    EXPECT_EQ(w.scripted.requests[1].folder, ops::pathToUtf8(sub));
    EXPECT_EQ(w.scripted.requests[1].fileName, "профили.json");
    EXPECT_EQ(w.scripted.requests[1].extension, "json");
    EXPECT_EQ(readAll(file), profiletest::profiles(R"({"profile": 3, "plan": {"mode": "lfm"}})"));
    // The subfolder is removed so it does not remain in the run's folder.
    fs::remove_all(sub);
}

TEST(PanelFiles, ChoosingAmongAFilesProfilesNamesEachAndACancelOpensNothing) {
    const fs::path file = ops::pathFromUtf8(facecases::fileIn("three.json"));
    writeText(file, kOthers);
    HeadlessWindow w;
    // With profile 09 chosen, the expected list below starts with 09, then 01 and 05 in file
    // order.
    w.logic.listPicked("CBoxRecP", 9);
    const WindowState before(w.logic);
    // No picks left, so chooseItem answers as cancelled.
    w.scripted.picks = {};  // cancelled
    EXPECT_FALSE(w.logic.openFile(ops::pathToUtf8(file)));
    EXPECT_TRUE(WindowState(w.logic) == before);
    ASSERT_EQ(w.scripted.lists.size(), 1u);
    EXPECT_EQ(w.scripted.lists[0],
              (std::vector<std::string>{"Профиль 09 — слова регистров: R00 R07",
                                        "Профиль 01 — фиксированная частота, Fout 2450,7 МГц — первый",
                                        "Профиль 05 — слова регистров: R08 — старый"}));
}

TEST(PanelFiles, OpenedRegisterWordsTickTheirRowsAndClearTheOthers) {
    const fs::path file = ops::pathFromUtf8(facecases::fileIn("words.json"));
    writeText(file,
              profiletest::profiles(R"({"profile": 9, "registers": {"R00": "000003", "R07": "724001"}})"));
    HeadlessWindow w;
    // All map rows are ticked first, so clearing the ones the file leaves out is visible.
    w.logic.click("BtnREG");
    w.logic.setChecked("ChkAll", true);
    ASSERT_TRUE(w.logic.openFile(ops::pathToUtf8(file)));
    for (const panel::ControlRow& row : panel::controlTable()) {
        // Only CBoxReg rows are checked here, and CBoxREG is skipped because it is the profile
        // list; of the rest, only CBoxReg00 may end ticked.
        if (row.name.rfind("CBoxReg", 0) != 0 || row.name == "CBoxREG") continue;
        EXPECT_EQ(w.logic.control(row.name).checked, row.name == "CBoxReg00") << row.name;
    }
    // R07's six digits are split over three boxes, two per box: "72", "40", "01".
    EXPECT_EQ(w.logic.text("TxtR071") + w.logic.text("TxtR072") + w.logic.text("TxtR073"), "724001");
    EXPECT_EQ(w.logic.text("CBoxREG"), "Профиль 09");
    EXPECT_EQ(w.logic.text("CBoxTrig"), "Внешний запуск");
}

TEST(PanelFiles, TheMenuOffersOpenSaveAndTheBoardsInThisOrder) {
    HeadlessWindow w;
    const std::vector<panel::MenuEntry> menu = w.logic.menu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].text, "Открыть файл профилей…");
    EXPECT_EQ(menu[0].shortcut, "Ctrl+O");
    EXPECT_EQ(menu[0].key, 'O');
    EXPECT_EQ(menu[1].text, "Сохранить в файл профилей…");
    EXPECT_EQ(menu[1].shortcut, "Ctrl+S");
    EXPECT_EQ(menu[1].key, 'S');
    EXPECT_EQ(menu[2].text, "Плата");
    // The board entry only holds its submenu, so it carries id 0 and no command.
    EXPECT_EQ(menu[2].id, 0u);
    // One board: it is shown, in use; choosing it changes nothing.
    ASSERT_EQ(menu[2].submenu.size(), 1u);
    EXPECT_TRUE(menu[2].submenu[0].checked);
    EXPECT_EQ(menu[2].submenu[0].text.rfind(w.board.serial(), 0), 0u) << menu[2].submenu[0].text;
    const std::string title = w.logic.windowTitle();
    // Choosing the one board already in use changes no title or status and sets no chosen serial
    // on the link.
    w.logic.menuChosen(menu[2].submenu[0].id);
    EXPECT_EQ(w.logic.windowTitle(), title);
    EXPECT_EQ(w.link.chosenSerial(), "");
    EXPECT_EQ(w.logic.status(), "");
    // Every id goes into a Win32 system menu as it is.
    for (const panel::MenuEntry& e : {menu[0], menu[1], menu[2].submenu[0]}) {
        // Win32 keeps the low four bits of a system menu command for itself and uses ids from
        // 0xF000 up for its own commands, hence multiples of 16 below that.
        EXPECT_EQ(e.id % 16, 0u);
        EXPECT_LT(e.id, 0xF000u);
    }
    // A letter with no menu entry is not taken as a shortcut.
    EXPECT_FALSE(w.logic.shortcutPressed('P'));
}

TEST(PanelFiles, TheBoardChosenInTheMenuTakesThePress) {
    // Three simulated boards, A1, B2 and C3; the menu marks the first as in use until another is
    // chosen.
    faultusb::FaultBoards usb("boards=A1:B2:C3", true);
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{usb, messages, programEnd};
    panel::PanelLogic logic{link, messages};
    RecordingView view;
    logic.setView(&view);
    std::vector<panel::MenuEntry> boards = logic.menu()[2].submenu;
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_TRUE(boards[0].checked);
    EXPECT_FALSE(boards[1].checked);
    EXPECT_EQ(boards[1].text.rfind("B2", 0), 0u) << boards[1].text;
    // Choosing B2 puts its serial in the title and reports the choice as the last status change.
    logic.menuChosen(boards[1].id);
    EXPECT_EQ(logic.windowTitle(), std::string(boardlink::kAppTitle) + " — B2");
    EXPECT_EQ(view.log.back(), "setStatus status=Выбрана плата «B2»");
    // Re-read when the menu opens: the mark follows the choice.
    boards = logic.menu()[2].submenu;
    EXPECT_FALSE(boards[0].checked);
    EXPECT_TRUE(boards[1].checked);
    logic.click("BtnSave");
    // Each "Write @" line of the boards' log is counted by its target: all of the press's writes
    // must reach B2 and none another board.
    int toB2 = 0, toOthers = 0;
    for (const std::string& line : usb.lines()) {
        if (line.rfind("Write @B2", 0) == 0)
            ++toB2;
        else if (line.rfind("Write @", 0) == 0)
            ++toOthers;
    }
    EXPECT_EQ(toB2, 11);
    EXPECT_EQ(toOthers, 0);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
}

TEST(PanelFiles, ABoardSourceThatCannotListSaysSoAndOffersNone) {
    HeadlessWindow w;
    // A source that cannot list gives one disabled entry with id 0, so nothing can be chosen.
    w.logic.setBoardSource([] { return std::nullopt; });
    const std::vector<panel::MenuEntry> boards = w.logic.menu()[2].submenu;
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_FALSE(boards[0].enabled);
    EXPECT_EQ(boards[0].id, 0u);
    // An empty list gives a single entry saying no boards are attached.
    w.logic.setBoardSource([] { return std::vector<boardlink::AttachedBoard>{}; });
    EXPECT_EQ(w.logic.menu()[2].submenu.at(0).text, "Платы не подключены");
}

}  // namespace
}  // namespace paneltest
