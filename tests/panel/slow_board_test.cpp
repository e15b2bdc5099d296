// The window's logic on a slow board, with its requests on the worker and this test as the UI thread:
// the window goes on taking events while a press runs, a second press sends nothing, the status line
// counts, a close stops the press before its next packet and says how far it got, nothing a message
// box's nested loop delivers starts a press or unloads the window, and no box is up while the board's
// lock is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "face_cases.h"
#include "gated_board.h"
#include "headless_window.h"
#include "link/board_lock.h"
#include "link/dynamic_usb_library.h"
#include "panel/window_messages.h"

#if defined(PLL_CTL_PATH) && defined(FAULT_USB_DIR)
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace paneltest {
namespace {

using boardlink::UsbOp;

/// The face's side of the hand-off: wakes counted, deliver() called when the test says so, as a
/// face's event loop would call it when it gets round to the posted message.
class SlowWindow {
  public:
    /// Records the messages and lets a test act while one is "shown" (as a box's nested loop would).
    class Boxes final : public boardlink::MessageSink {
      public:
        void showMessage(const std::string& text, const std::string& title = {}) override {
            messages.push_back({text, title});
            if (whileShown) whileShown(text);
        }
        std::vector<boardlink::RecordedMessage> messages;
        std::function<void(const std::string&)> whileShown;
    };

    SlowWindow() {
        logic.setView(&view);
        logic.runRequestsOnWorker([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        });
    }
    ~SlowWindow() { gate.open(); }

    /// The UI thread's turn: what the worker handed over since the last one.
    void deliver() { logic.deliver(); }
    /// Lets the press run to its end and delivers what it handed over.
    void finishPress() {
        gate.open();
        for (int round = 0; round < 1000 && logic.pressRunning(); ++round) {
            waitForWake();
            deliver();
        }
    }
    void waitForWake() {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait_for(lock, std::chrono::milliseconds(10), [this] { return wakes_ > 0; });
        wakes_ = 0;
    }
    std::vector<UsbOp> opsSince(std::size_t from) const {
        std::vector<UsbOp> out;
        for (std::size_t i = from; i < board.calls().size(); ++i) out.push_back(board.calls()[i].op);
        return out;
    }
    std::size_t count(UsbOp op) const {
        return static_cast<std::size_t>(
            std::count_if(board.calls().begin(), board.calls().end(),
                          [op](const boardlink::UsbCall& c) { return c.op == op; }));
    }

    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    GatedBoard gate{board};
    Boxes boxes;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{gate, boxes, programEnd};
    panel::PanelLogic logic{link, boxes};
    RecordingView view;

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

const std::string kSaveTakes =
    "Нажатие «Записать данные» не выполнено: плата ещё занята нажатием «Записать данные».";

TEST(SlowBoard, ThePressRunsOnTheWorkerWhileTheWindowTakesEvents) {
    SlowWindow w;
    w.logic.click("BtnSave");
    // The click has returned with the first packet still waiting for the board.
    ASSERT_TRUE(w.gate.waitForAttempt(1));
    EXPECT_TRUE(w.logic.pressRunning());
    EXPECT_NE(std::find(w.view.log.begin(), w.view.log.end(), "setBusy window=1"), w.view.log.end());

    w.gate.allow(3);
    ASSERT_TRUE(w.gate.waitForAttempt(4));
    w.deliver();
    EXPECT_EQ(w.logic.status(), "«Записать данные»: отправлено 3 из 11…");

    // Every control that would ask the board again does nothing, and says why.
    for (const char* button : {"BtnSave", "BtnAct", "BtnPWR"}) {
        w.logic.click(button);
        EXPECT_NE(w.logic.status().find("не выполнено: плата ещё занята"), std::string::npos) << button;
    }
    w.logic.click("BtnSave");
    EXPECT_EQ(w.logic.status(), kSaveTakes);
    // What changes only the window's own state goes on: typing, and a mode switch.
    w.logic.textEdited("TxtFout", "2450,7");
    EXPECT_EQ(w.logic.text("TxtFout"), "2450,7");
    w.logic.click("BtnLFM");
    EXPECT_EQ(w.logic.currentMode(), chip::Mode::Lfm);

    w.finishPress();
    EXPECT_FALSE(w.logic.pressRunning());
    EXPECT_EQ(w.view.log.back().rfind("setStatus", 0), 0u);
    EXPECT_NE(std::find(w.view.log.begin(), w.view.log.end(), "setBusy window=0"), w.view.log.end());
    // One press, one sequence: the clicks made meanwhile sent nothing afterwards either.
    EXPECT_EQ(w.board.packets().size(), 11u);
    EXPECT_EQ(w.count(UsbOp::Open), 1u);
    EXPECT_NE(w.logic.status().find("записано 11 слов"), std::string::npos) << w.logic.status();
    EXPECT_TRUE(w.boxes.messages.empty());
    // The next press runs as usual.
    w.logic.click("BtnAct");
    w.finishPress();
    EXPECT_EQ(w.board.packets().size(), 12u);
    EXPECT_EQ(w.logic.status(), "Работает профиль 00");
}

TEST(SlowBoard, TheMenuLeavesTheLibraryToThePressAndItsCommandsWait) {
    SlowWindow w;
    facecases::ScriptedDialogs dialogs;
    w.logic.setFileDialogs(&dialogs);
    const std::vector<panel::MenuEntry> idle = w.logic.menu();
    ASSERT_EQ(idle[2].submenu.size(), 1u);
    EXPECT_TRUE(idle[2].submenu[0].enabled);
    w.logic.click("BtnSave");
    ASSERT_TRUE(w.gate.waitForAttempt(1));
    // The worker holds the library: the menu shows the boards read last, none to choose, and asks nothing.
    const std::size_t calls = w.board.calls().size();
    const std::vector<panel::MenuEntry> busy = w.logic.menu();
    EXPECT_EQ(w.board.calls().size(), calls);
    ASSERT_EQ(busy[2].submenu.size(), 1u);
    EXPECT_EQ(busy[2].submenu[0].text, idle[2].submenu[0].text);
    EXPECT_FALSE(busy[2].submenu[0].enabled);
    // Opening would change the window under the press's last steps: it waits, and says why.
    const std::string waits =
        "Команда «Открыть файл профилей…» не выполнена: плата ещё занята нажатием «Записать "
        "данные».";
    // (The press's progress, handed over meanwhile, may follow it on the status line at once.)
    EXPECT_TRUE(w.logic.shortcutPressed('O'));
    EXPECT_FALSE(w.logic.openFile(facecases::fileIn("nowhere.json")));
    EXPECT_EQ(std::count(w.view.log.begin(), w.view.log.end(), "setStatus status=" + waits), 2);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(w.boxes.messages.empty());
    w.finishPress();
    w.logic.shortcutPressed('S');
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

TEST(SlowBoard, ARefusedTickOfTheExternalControlKeepsItsMark) {
    SlowWindow w;
    w.logic.click("BtnDIRECT");
    w.logic.click("BtnPWR");
    ASSERT_TRUE(w.gate.waitForAttempt(1));
    w.view.log.clear();
    w.logic.checkToggled("CBoxExtDIRECT", true);
    EXPECT_FALSE(w.logic.control("CBoxExtDIRECT").checked);
    EXPECT_NE(std::find(w.view.log.begin(), w.view.log.end(), "setChecked CBoxExtDIRECT=0"),
              w.view.log.end());
    w.finishPress();
    EXPECT_FALSE(w.board.externalControl());
    EXPECT_EQ(w.board.packets().size(), 1u);
}

TEST(SlowBoard, ClosingMidPressStopsBeforeTheNextPacketAndSaysHowFarItGot) {
    SlowWindow w;
    w.logic.click("BtnSave");
    w.gate.allow(4);
    ASSERT_TRUE(w.gate.waitForAttempt(5));  // four out, the fifth in flight
    const std::size_t before = w.board.calls().size();
    // The transfer in flight ends a moment after the close is asked for; the close waits for it only.
    std::thread board([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        w.gate.open();
    });
    const bool closed = w.logic.close();
    board.join();

    EXPECT_TRUE(closed);
    EXPECT_EQ(w.gate.attempts(), 5);
    EXPECT_EQ(w.board.packets().size(), 5u);
    // The fifth packet, the press's own close, then the unload's: nothing after the stop but closes.
    EXPECT_EQ(w.opsSince(before), (std::vector<UsbOp>{UsbOp::Write, UsbOp::Close, UsbOp::Close}));
    ASSERT_EQ(w.boxes.messages.size(), 1u);
    EXPECT_EQ(w.boxes.messages[0].text,
              "Окно закрывается: отправлено 5 из 11 слов. Профиль 00 записан не полностью.");
    EXPECT_EQ(w.view.quits, 1);
    EXPECT_TRUE(w.logic.unloaded());
    // A second close (the face's own close after quit()) runs nothing again.
    EXPECT_TRUE(w.logic.close());
    EXPECT_EQ(w.count(UsbOp::Close), 2u);
    EXPECT_EQ(w.view.quits, 1);
}

TEST(SlowBoard, ExitDuringAReadStopsBeforeTheNextRegister) {
    SlowWindow w;
    w.logic.click("BtnREG");
    w.logic.click("BtnRdProf");
    w.gate.allow(2 + 3);                    // the two selection words, three read-backs
    ASSERT_TRUE(w.gate.waitForAttempt(6));  // the fourth read-back in flight
    std::thread board([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        w.gate.open();
    });
    // "Выйти из программы" is a close like any other.
    w.logic.click("BtnExit");
    board.join();

    EXPECT_EQ(w.gate.attempts(), 6);
    EXPECT_TRUE(w.logic.unloaded());
    EXPECT_EQ(w.view.quits, 1);
    ASSERT_EQ(w.boxes.messages.size(), 1u);
    EXPECT_EQ(w.boxes.messages[0].text, "Окно закрывается: из профиля 00 считано 4 из 12 регистров.");
    // The rows read before the stop are shown; the rest are not.
    auto told = [&](const std::string& prefix) {
        return std::any_of(w.view.log.begin(), w.view.log.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(told("setText TxtR031="));
    EXPECT_FALSE(told("setText TxtR041="));
}

// What a box's nested loop delivers (a posted click, an automation's Invoke, WM_CLOSE) while the
// press's box is up: no press, no unload until the box is gone, and the board free all along.
TEST(SlowBoard, NothingDeliveredDuringABoxStartsAPressOrUnloads) {
    SlowWindow w;
    // A lock of this test's own, never a board's: a file on Linux, a mutex name on Windows.
    const std::string unique = std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const std::string lockName = "Local\\pll-panel-test-" + unique;
#else
    const std::string lockName =
        (std::filesystem::temp_directory_path() / ("pll-panel-test-" + unique + ".lock")).string();
#endif
    boardlink::BoardLock windowLock(std::chrono::milliseconds(200), lockName);
    w.gate.setLock(&windowLock);
    w.gate.open();
    w.board.setPresent(false);

    std::size_t callsAtBox = 0;
    bool closedDuringBox = true;
    boardlink::BoardLock::Taken other = boardlink::BoardLock::Taken::Failed;
    bool shown = false;
    w.boxes.whileShown = [&](const std::string&) {
        if (std::exchange(shown, true)) return;
        callsAtBox = w.board.calls().size();
        // Another program's request while the box is up.
        boardlink::BoardLock another(std::chrono::milliseconds(0), lockName);
        other = another.acquire();
        if (other == boardlink::BoardLock::Taken::Yes) another.release();
        w.logic.click("BtnSave");
        w.logic.click("BtnPWR");
        w.logic.checkToggled("ChkAll", true);  // the window's own state: allowed
        closedDuringBox = w.logic.close();
        w.logic.click("BtnExit");
        EXPECT_EQ(w.view.quits, 0);
        EXPECT_FALSE(w.logic.unloaded());
    };
    w.logic.click("BtnSave");
    w.finishPress();

    EXPECT_EQ(other, boardlink::BoardLock::Taken::Yes);
    ASSERT_EQ(w.boxes.messages.size(), 1u);
    EXPECT_EQ(w.boxes.messages[0].text, boardlink::kMsgDeviceNotFound);
    EXPECT_FALSE(closedDuringBox);
    // Nothing reached the library from inside the box but the unload that followed it.
    EXPECT_EQ(w.opsSince(callsAtBox), (std::vector<UsbOp>{UsbOp::Close}));
    EXPECT_EQ(w.view.quits, 1);
    EXPECT_TRUE(w.logic.unloaded());
#ifndef _WIN32
    std::filesystem::remove(lockName);
#endif
}

TEST(SlowBoard, AFatalFailureShowsItsBoxAfterTheRequestAndThenEndsTheProgram) {
    SlowWindow w;
    w.board.failWrite(3, 1, 0);
    std::vector<std::size_t> endsAtBox;
    w.boxes.whileShown = [&](const std::string&) { endsAtBox.push_back(w.programEnd.exitCodes.size()); };
    w.logic.click("BtnSave");
    w.finishPress();
    ASSERT_EQ(w.boxes.messages.size(), 1u);
    EXPECT_NE(w.boxes.messages[0].text.find("Приложение закрывается."), std::string::npos);
    EXPECT_EQ(endsAtBox, (std::vector<std::size_t>{0}));  // the box first, then the end
    EXPECT_EQ(w.programEnd.exitCodes, (std::vector<int>{boardlink::kFatalUsbExitCode}));
    EXPECT_EQ(w.board.packets().size(), 3u);
}

#if defined(PLL_CTL_PATH) && defined(FAULT_USB_DIR)
// The window on the USB library (the project's stand-in with no board attached) shows its box while
// pll-ctl, another process, asks the same library for the board: it gets its answer (no board, exit
// code 4), not the 2 s wait and "busy" (exit code 6) of a lock held over the box.
TEST(SlowBoardProcess, PllCtlGetsTheBoardWhileTheWindowShowsItsMessage) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pll-panel-lock-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Both processes' lock lives in this test's own runtime folder.
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("PLL_FAKE_USB", "absent", 1);
    boardlink::RecordingMessageSink shown;
    std::vector<int> ctlExit;
    class Boxes final : public boardlink::MessageSink {
      public:
        explicit Boxes(std::function<void(const std::string&)> onShow) : onShow_(std::move(onShow)) {}
        void showMessage(const std::string& text, const std::string&) override { onShow_(text); }

      private:
        std::function<void(const std::string&)> onShow_;
    } boxes([&](const std::string& text) {
        shown.showMessage(text);
        const std::string command =
            "LD_LIBRARY_PATH='" FAULT_USB_DIR "' '" PLL_CTL_PATH "' power on >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ctlExit.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    panel::WindowMessages messages(boxes);
    {
        boardlink::DynamicUsbLibrary usb(std::string(FAULT_USB_DIR) + "/libSiUSBXp.so",
                                         [&](const boardlink::LoadFailure& f) { messages.libraryFailed(f); });
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link(usb, messages, programEnd);
        panel::PanelLogic logic(link, messages);
        logic.click("BtnPWR");
    }
    ::unsetenv("PLL_FAKE_USB");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(shown.texts(), (std::vector<std::string>{boardlink::kMsgDeviceNotFound}));
    EXPECT_EQ(ctlExit, (std::vector<int>{4}));
}
#endif

}  // namespace
}  // namespace paneltest
