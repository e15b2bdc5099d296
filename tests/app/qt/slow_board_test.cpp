// The real window on a slow board, its requests on the worker: the event loop runs while a press
// waits for the board (a timer fires, the status line counts), a second click sends nothing, a close
// stops the press before its next packet and says how far it got, and a posted click or close while
// a box is up starts nothing.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <thread>
#include <utility>

#include "panel/gated_board.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class SlowWindowTest : public ::testing::Test {
  protected:
    SlowWindowTest() {
        window.runRequestsOnWorker();
        window.show();
    }
    ~SlowWindowTest() override {
        gate.open();
        // A press still under way ends before the window goes.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !window.logic().pressRunning() || window.logic().unloaded(); }, 10000));
    }
    void click(std::string_view name) { QTest::mouseClick(window.control(name), Qt::LeftButton); }
    std::string status() const { return window.statusLine()->text().toStdString(); }

    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    paneltest::GatedBoard gate{board};
    WatchingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{gate, messages, programEnd};
    FrmMain window{link, messages};
};

TEST_F(SlowWindowTest, TheWindowLivesWhileThePressWaitsForTheBoard) {
    click("BtnSave");
    ASSERT_TRUE(gate.waitForAttempt(1));
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
    EXPECT_EQ(gate.passed(), 0);
    EXPECT_EQ(window.cursor().shape(), Qt::BusyCursor);

    gate.allow(3);
    ASSERT_TRUE(gate.waitForAttempt(4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "«Записать данные»: отправлено 3 из 11…"; }, 5000));
    EXPECT_EQ(status(), "«Записать данные»: отправлено 3 из 11…");

    click("BtnSave");
    EXPECT_EQ(status(),
              "Нажатие «Записать данные» не выполнено: плата ещё занята нажатием «Записать данные».");
    click("BtnLFM");  // only the window's own layout: it switches at once
    EXPECT_EQ(window.currentMode(), chip::Mode::Lfm);

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.logic().pressRunning(); }, 10000));
    EXPECT_EQ(board.packets().size(), 11u);
    EXPECT_NE(status().find("записано 11 слов"), std::string::npos) << status();
    EXPECT_NE(window.cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(SlowWindowTest, ClosingMidPressStopsBeforeTheNextPacket) {
    click("BtnSave");
    gate.allow(2);
    ASSERT_TRUE(gate.waitForAttempt(3));
    std::thread inFlight([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.open();
    });
    window.close();  // Alt+F4 or the title bar's close box
    inFlight.join();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.logic().unloaded());
    EXPECT_EQ(gate.attempts(), 3);
    EXPECT_EQ(board.packets().size(), 3u);
    EXPECT_EQ(messages.messages,
              (std::vector<RecordedMessage>{
                  {"Окно закрывается: отправлено 3 из 11 слов. Профиль 00 записан не полностью.", ""}}));
}

TEST_F(SlowWindowTest, APostedClickOrCloseDuringABoxStartsNothing) {
    gate.open();
    board.setPresent(false);
    std::size_t callsAtBox = 0;
    bool visibleAfterNestedLoop = false;
    bool shown = false;
    messages.onShow = [&](const std::string&) {
        if (std::exchange(shown, true)) return;
        callsAtBox = board.calls().size();
        // What an automation's Invoke and WM_CLOSE deliver, run by the box's own nested loop.
        QMetaObject::invokeMethod(window.button("BtnSave"), "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(window.button("BtnPWR"), "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
        QTest::qWait(100);
        visibleAfterNestedLoop = window.isVisible();
    };
    click("BtnSave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.logic().unloaded(); }, 10000));
    EXPECT_TRUE(visibleAfterNestedLoop);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(messages.messages, (std::vector<RecordedMessage>{kNotFound}));
    // After the box only the unload reached the library.
    ASSERT_GE(board.calls().size(), callsAtBox);
    ASSERT_EQ(board.calls().size(), callsAtBox + 1);
    EXPECT_EQ(board.calls().back().op, UsbOp::Close);
}

}  // namespace
}  // namespace apptest
