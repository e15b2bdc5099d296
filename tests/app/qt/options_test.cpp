// The reference source option, the map's ChkAll, the hidden self-test button, and the way out.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>

#include "layout_expectations.h"
#include "window_fixture.h"

namespace apptest {
namespace {

TEST_F(WindowTest, ClearingExternalReferencePutsBackFiftyAndSettingKeepsIt) {
    window.textBox("TxtFref")->setText("100");
    click("CBoxExtREF");
    EXPECT_FALSE(window.checkBox("CBoxExtREF")->isChecked());
    EXPECT_EQ(text("TxtFref"), "50");
    EXPECT_TRUE(enabled("TxtFref"));

    window.textBox("TxtFref")->setText("40");
    click("CBoxExtREF");
    EXPECT_TRUE(window.checkBox("CBoxExtREF")->isChecked());
    EXPECT_EQ(text("TxtFref"), "40");  // no earlier text comes back, and the typed one stays
    EXPECT_TRUE(enabled("TxtFref"));
}

TEST_F(WindowTest, ModeSwitchesLeaveTheReferenceOptionAlone) {
    click("CBoxExtREF");
    window.textBox("TxtFref")->setText("10");
    for (const char* b : {"BtnLFM", "BtnDIRECT", "BtnREG", "BtnF1"}) click(b);
    EXPECT_FALSE(window.checkBox("CBoxExtREF")->isChecked());
    EXPECT_EQ(text("TxtFref"), "10");
}

TEST_F(WindowTest, ChkAllNeverTouchesTheWriteProfileRow) {
    click("BtnREG");
    auto ticks = [this] {
        std::string out;
        for (const char* nn : kMapAddresses)
            out += window.checkBox("CBoxReg" + std::string(nn))->isChecked() ? '1' : '0';
        return out;
    };
    // Map order: 00 02 04 06 08 0A 0C 01 03 05 07 09; 07 is the eleventh.
    click("ChkAll");
    EXPECT_EQ(ticks(), "000000000010");
    click("CBoxReg07");
    click("CBoxReg02");  // a row box has no handler: ChkAll does not follow it
    EXPECT_EQ(ticks(), "010000000000");
    EXPECT_FALSE(window.checkBox("ChkAll")->isChecked());
    click("ChkAll");
    EXPECT_EQ(ticks(), "111111111101");
}

// The self-test button is never shown; its handler still has to be wired to it.
TEST_F(WindowTest, SelfTestButtonCleansText1TwiceWritingEachPassBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"x.5", "0.5"},             // one pass leaves ".5"; the second makes it a number
        {"3 600,5 МГц", "3600,5"},  // Cyrillic letters go as whole characters
        {"1.2.3", "1.23"},
        {"abc", "0"},
    };
    std::vector<std::string> written;
    QObject::connect(window.textBox("Text1"), &QLineEdit::textChanged,
                     [&written](const QString& t) { written.push_back(t.toStdString()); });
    for (const auto& [typed, cleaned] : cases) {
        window.textBox("Text1")->setText(typed);
        written.clear();
        window.button("BtnC1")->click();
        EXPECT_EQ(text("Text1"), cleaned) << typed;
    }
    EXPECT_EQ(written, std::vector<std::string>{"0"});  // "abc" -> "0" -> "0": only the first pass changed it
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(messages.messages.empty());
}

// Watches the application for the request to leave its event loop.
class QuitWatcher : public QObject {
  public:
    bool quitRequested = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) quitRequested = true;
        return false;
    }
};

TEST_F(WindowTest, ExitClosesHandleZeroAndEndsTheProgramWithCodeZero) {
    QuitWatcher watcher;
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(0, &window, [&] {
        click("BtnExit");
        // Were the loop not told to end, the test must not hang: end it with a code that fails.
        if (!watcher.quitRequested) QCoreApplication::exit(99);
    });
    const int exitCode = QCoreApplication::exec();
    qApp->removeEventFilter(&watcher);

    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(window.isVisible());
    const auto calls = board.calls();
    ASSERT_EQ(calls.size(), 1u);  // no board operation before, so nothing but the unload's close
    EXPECT_EQ(calls[0].op, UsbOp::Close);
    EXPECT_EQ(calls[0].handle, 0u);
    EXPECT_TRUE(programEnd.exitCodes.empty());  // a normal end, not the fatal one
}

TEST_F(WindowTest, CloseBoxUnloadsOnceAndClosesTheLastHandle) {
    click("BtnDIRECT");
    click("CBoxExtDIRECT");  // a connection opened and closed: the link keeps its handle
    const boardlink::UsbHandle last = link.DeviceHandle;
    board.clearCalls();
    window.close();
    window.close();
    const auto closes = callsOf(UsbOp::Close);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, last);
    EXPECT_EQ(board.calls().size(), 1u);
}

// A list made when it first comes into view shows what the logic holds: its chosen item, and the text
// typed over it, even where that text is another item's.
TEST_F(WindowTest, AListShowsTheLogicsChoiceAndTextAsHeld) {
    window.logic().listPicked("CBoxRepeat", 0);
    const auto& rows = app::controlTable();
    const auto repeat =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "CBoxRepeat"; });
    ASSERT_NE(repeat, rows.end());
    ASSERT_GE(repeat->items.size(), 2u);
    window.logic().textEdited("CBoxRepeat", repeat->items[1]);
    ASSERT_EQ(window.logic().control("CBoxRepeat").selection, 0);

    click("BtnLFM");
    QComboBox* list = window.list("CBoxRepeat");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->currentText().toStdString(), repeat->items[1]);
}

}  // namespace
}  // namespace apptest
