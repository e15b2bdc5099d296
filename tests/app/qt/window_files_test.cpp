// The Qt window's profile files and board choice: the shared table's file rows through its shortcuts,
// its menu and the boards in it, a dropped file, and its own dialogs.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "link/fault_lib/fault_boards.h"
#include "ops/output_file.h"
#include "panel/face_cases.h"
#include "widget_driver.h"
#include "window_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

class WindowFilesVersusCli : public WindowTest, public ::testing::WithParamInterface<facecases::FileCase> {};

// Each row of the shared file table runs in three steps: its files are written, its "before"
// actions are done through the widgets, and then its press is done, with only the press's packets
// compared to those that pll-ctl's apply sends for the same row.
TEST_P(WindowFilesVersusCli, ThePressSendsWhatPllCtlApplySends) {
    const facecases::FileCase& row = GetParam();
    // Expected texts are written with the locale's decimal separator, so the same row passes under
    // a Russian locale (',') and an English one ('.').
    const char separator = QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
    facecases::writeCaseFiles(row);
    WidgetDriver driver(window);
    facecases::perform(row.before, driver);
    // Opening or choosing from a file must not touch the board or show a message; anything sent
    // here would also pollute the press's comparison below.
    EXPECT_TRUE(board.packets().empty());
    EXPECT_TRUE(messages.messages.empty());
    for (const facecases::Shown& s : row.shown) {
        QWidget* c = window.control(s.control);
        // A line edit is read by its text; every other control named in the row is read as a combo
        // box's current text.
        const QString text = qobject_cast<QLineEdit*>(c) ? window.textBox(s.control)->text()
                                                         : window.list(s.control)->currentText();
        EXPECT_EQ(text.toStdString(), s.expected(separator)) << s.control;
    }
    // Clearing here leaves only the press's packets on the record.
    board.clearCalls();
    facecases::perform(row.press, driver);
    // The check that packets were sent keeps two empty lists from passing as equal.
    EXPECT_FALSE(board.packets().empty());
    EXPECT_EQ(board.packets(), facecases::cliPackets(row));
    EXPECT_TRUE(messages.messages.empty());
}

// Each instance is named by its row's own name, so a failure names the row.
INSTANTIATE_TEST_SUITE_P(Files, WindowFilesVersusCli, ::testing::ValuesIn(facecases::fileCases()),
                         [](const ::testing::TestParamInfo<facecases::FileCase>& info) {
                             return info.param.name;
                         });

void writeText(const fs::path& p, const std::string& text) {
    // Written in binary mode so the text reaches the file byte for byte, with no newline
    // conversion.
    std::ofstream(p, std::ios::binary) << text;
}

// Renders each action as one string: caption, then a tab and the shortcut if it has one, then a
// mark for checked and one for disabled, so a single comparison covers text, key and state.
std::vector<std::string> textsOf(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) {
        std::string text = a->text().toStdString();
        if (!a->shortcut().isEmpty()) text += "\t" + a->shortcut().toString().toStdString();
        if (a->isChecked()) text += " (отмечена)";
        if (!a->isEnabled()) text += " (недоступна)";
        out.push_back(text);
    }
    return out;
}

TEST(QtWindowMenu, TheBoardsAreListedAndTheOneChosenTakesThePress) {
    // Three simulated boards whose serial numbers are separated by colons; the second holds an
    // '&'.
    faultusb::FaultBoards usb("boards=A1:B&2:C3", true);
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{usb, messages, programEnd};
    app::FrmMain window{link, messages};
    window.show();
    std::unique_ptr<QMenu> menu = window.makeMenu();
    // The menu has open, save and the boards' submenu, in that order.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(textsOf(*menu), (std::vector<std::string>{"Открыть файл профилей…\tCtrl+O",
                                                        "Сохранить в файл профилей…\tCtrl+S", "Плата"}));
    QMenu* boards = menu->actions()[2]->menu();
    ASSERT_NE(boards, nullptr);
    // A '&' of a serial number is shown, not taken for a mnemonic's mark.
    const std::vector<std::string> listed = textsOf(*boards);
    ASSERT_EQ(listed.size(), 3u);
    // rfind(x, 0) == 0 is a starts-with test; the first board is the one marked as chosen at
    // start.
    EXPECT_EQ(listed[0].rfind("A1", 0), 0u) << listed[0];
    EXPECT_NE(listed[0].find("(отмечена)"), std::string::npos) << listed[0];
    // The action's text holds the '&' doubled, which is how Qt shows one literal ampersand.
    EXPECT_EQ(listed[1].rfind("B&&2", 0), 0u) << listed[1];
    boards->actions()[1]->trigger();
    // The title shows the serial as it is, with a single '&'.
    EXPECT_EQ(window.windowTitle().toStdString(), std::string(boardlink::kAppTitle) + " — B&2");
    // Opened again, the menu reads the boards again and marks the one chosen.
    menu = window.makeMenu();
    const std::vector<std::string> again = textsOf(*menu->actions()[2]->menu());
    EXPECT_EQ(again[0].find("(отмечена)"), std::string::npos) << again[0];
    EXPECT_NE(again[1].find("(отмечена)"), std::string::npos) << again[1];
    // One power press after the choice: exactly one write must go to B&2 and none to the other
    // boards.
    QTest::mouseClick(window.control("BtnPWR"), Qt::LeftButton);
    int toChosen = 0, toOthers = 0;
    for (const std::string& line : usb.lines()) {
        if (line.rfind("Write @B&2", 0) == 0)
            ++toChosen;
        else if (line.rfind("Write @", 0) == 0)
            ++toOthers;
    }
    EXPECT_EQ(toChosen, 1);
    EXPECT_EQ(toOthers, 0);
}

class QtWindowFiles : public WindowTest {};

TEST_F(QtWindowFiles, ARightClickOnTheBackgroundOpensTheMenuAndMovesNoControl) {
    std::vector<QRect> before;
    for (const auto& row : app::controlTable()) before.push_back(window.control(row.name)->geometry());
    std::vector<std::string> shown;
    // Queued before the event is sent. For `shown` to be filled when sendEvent returns, the menu
    // must run an event loop of its own while it is open, and this closes it from inside that
    // loop.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        shown = textsOf(*popup);
        popup->close();
    });
    // A point of the background: above the frame, left of every control.
    const QPoint at(2, 2);
    // The event carries both the point local to the client area and the same point on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window.client()->mapToGlobal(at));
    QApplication::sendEvent(window.client(), &event);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Открыть файл профилей…\tCtrl+O");
    EXPECT_EQ(shown[2], "Плата");
    // Geometries are compared in the table's order, the same order in which they were saved.
    std::size_t k = 0;
    for (const auto& row : app::controlTable())
        EXPECT_EQ(window.control(row.name)->geometry(), before[k++]) << row.name;
}

TEST_F(QtWindowFiles, AFileDroppedOnABoxIsOpenedNotTypedIntoIt) {
    const fs::path file = ops::pathFromUtf8(facecases::fileIn("dropped.json"));
    writeText(
        file,
        R"({"format": "pll5712-profiles", "version": 1, "profiles": [{"profile": 7, "plan": {"fout": "2500"}}]})");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(ops::pathToUtf8(file)))});
    // The mime data also carries text pointing elsewhere; the window must open the URL, not insert
    // this text into the box.
    data.setText(QStringLiteral("file:///elsewhere"));
    QLineEdit* box = window.textBox("TxtFpd");
    const QPoint at = box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // The box must accept the drag's entry for the drop that follows to count as a file drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    // The file's fout is shown, Fpd keeps its value, and profile 7 appears in the list as "07",
    // padded to two digits.
    EXPECT_EQ(text("TxtFout"), "2500");
    EXPECT_EQ(text("TxtFpd"), "25");
    EXPECT_EQ(listText("CBoxRecP"), "07");
    EXPECT_EQ(window.windowTitle().toStdString(), std::string(boardlink::kAppTitle) + " — dropped.json");
    EXPECT_EQ(window.statusLine()->text().toStdString(),
              "Открыт файл «dropped.json»: профиль 07 (фиксированная частота); плате ничего не отправлено");
    EXPECT_TRUE(board.calls().empty());

    // Two files at once are not the window's: nothing is opened.
    QMimeData two;
    two.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/a.json")), QUrl::fromLocalFile(QStringLiteral("/b.json"))});
    QDragEnterEvent twoEnter(at, Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    // Two URLs are offered to the client area itself, and even there the drag is refused.
    QApplication::sendEvent(window.client(), &twoEnter);
    EXPECT_FALSE(twoEnter.isAccepted());
}

/// Runs `answer` on the modal dialog as soon as it is up.
void whenModal(std::function<void(QWidget*)> answer) {
    // The timer fires once an event loop runs, which is the dialog's own modal loop, so `answer`
    // sees the dialog while it is up.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(modal);
    });
}

TEST(QtFileDialogs, TheSaveDialogStartsInTheFolderOffersTheNameAndAsksNothingOfItsOwn) {
    app::QtFileDialogs dialogs;
    // The checks below pair the fields with the dialog: the folder is its directory, the filter is
    // its first name filter and "json" is its default suffix.
    panel::FileDialogRequest request{"Сохранить в файл профилей",
                                     facecases::filesFolder(),
                                     "профили.json",
                                     "Файлы профилей (*.json)",
                                     "*.json",
                                     "json"};
    // The file exists: a dialog of its own would ask whether to replace it; this one must not.
    writeText(ops::pathFromUtf8(facecases::fileIn("есть.json")), "{}");
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), "json");
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
                  QDir(QString::fromStdString(facecases::filesFolder())).absolutePath().toStdString());
        EXPECT_EQ(dialog->nameFilters().front(), "Файлы профилей (*.json)");
        // The name is chosen without a suffix; the default suffix makes it "есть.json", a file
        // that exists, and no question about replacing it may appear.
        dialog->selectFile(QStringLiteral("есть"));
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::optional<std::string> path = dialogs.askSavePath(request);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(ops::pathFromUtf8(*path)).filename(), ops::pathFromUtf8("есть.json"));

    // A dismissed open dialog yields no path.
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(dialogs.askOpenPath(request).has_value());
}

TEST(QtFileDialogs, TheQuestionDefaultsToNoAndTheChoiceGivesTheIndex) {
    app::QtFileDialogs dialogs;
    whenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // With "Нет" as the default button, Return answers no, so confirm returns false.
        EXPECT_EQ(box->defaultButton()->text(), "Нет");
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(dialogs.confirm("Заменить?", "Сохранить в файл профилей"));
    // Clicking Yes makes confirm return true.
    whenModal([](QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(dialogs.confirm("Заменить?", "Сохранить в файл профилей"));

    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The input dialog starts on the first item; picking the second makes chooseItem return
        // its index, 1.
        EXPECT_EQ(dialog->textValue(), "Профиль 05");
        dialog->setTextValue(QStringLiteral("Профиль 09"));
        dialog->accept();
    });
    EXPECT_EQ(dialogs.chooseItem("Открыть файл профилей", "Какой?", {"Профиль 05", "Профиль 09"}), 1);
}

}  // namespace
}  // namespace apptest
