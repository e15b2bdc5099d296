// The Win32 window on a slow board, its requests on the worker: the message loop runs while a press
// waits for the board (a timer fires, the status line counts), a second click sends nothing, WM_CLOSE
// stops the press before its next packet and says how far it got, and a posted click or close while a
// box is up starts nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>
#include <utility>

#include "app/win32/win32_panel.h"
#include "gated_board.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace win32test {
namespace {

using boardlink::RecordedMessage;
using boardlink::UsbOp;

class Boxes final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string& text, const std::string& title = {}) override {
        messages.push_back({text, title});
        if (whileShown) whileShown();
    }
    std::vector<RecordedMessage> messages;
    std::function<void()> whileShown;
};

/// The program's message loop, for up to `ms` or until `done` holds.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
    while (!done()) {
        if (static_cast<LONG>(GetTickCount() - until) >= 0) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    }
    return true;
}

bool timerFired = false;
void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
    timerFired = true;
}

class SlowWin32Test : public ::testing::Test {
  protected:
    SlowWin32Test() {
        panel.runRequestsOnWorker();
        panel.show(SW_SHOWNORMAL);
    }
    ~SlowWin32Test() override {
        gate.open();
        pumpUntil([this] { return !panel.logic().pressRunning() || panel.logic().unloaded(); });
    }
    void click(std::string_view name) { SendMessageW(panel.window().control(name), BM_CLICK, 0, 0); }
    std::string status() { return panel.window().status(); }

    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    paneltest::GatedBoard gate{board};
    Boxes messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{gate, messages, programEnd};
    win32face::Win32Panel panel{GetModuleHandleW(nullptr), link, messages};
};

TEST_F(SlowWin32Test, TheMessageLoopRunsWhileThePressWaitsForTheBoard) {
    click("BtnSave");
    ASSERT_TRUE(gate.waitForAttempt(1));
    timerFired = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &onTimer);
    EXPECT_TRUE(pumpUntil([] { return timerFired; }, 5000));
    KillTimer(nullptr, timer);
    EXPECT_EQ(gate.passed(), 0);
    EXPECT_TRUE(panel.window().busy());

    gate.allow(3);
    ASSERT_TRUE(gate.waitForAttempt(4));
    EXPECT_TRUE(pumpUntil([this] { return status() == "«Записать данные»: отправлено 3 из 11…"; }, 5000))
        << status();

    click("BtnSave");
    EXPECT_EQ(status(),
              "Нажатие «Записать данные» не выполнено: плата ещё занята нажатием «Записать данные».");

    gate.open();
    ASSERT_TRUE(pumpUntil([this] { return !panel.logic().pressRunning(); }));
    EXPECT_EQ(board.packets().size(), 11u);
    EXPECT_NE(status().find("записано 11 слов"), std::string::npos) << status();
    EXPECT_FALSE(panel.window().busy());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(SlowWin32Test, CloseMidPressStopsBeforeTheNextPacket) {
    click("BtnSave");
    gate.allow(2);
    ASSERT_TRUE(gate.waitForAttempt(3));
    std::thread inFlight([this] {
        Sleep(100);
        gate.open();
    });
    // What Alt+F4, the title bar and taskkill without /F send.
    SendMessageW(panel.handle(), WM_CLOSE, 0, 0);
    inFlight.join();
    EXPECT_FALSE(IsWindow(panel.handle()));
    EXPECT_TRUE(panel.logic().unloaded());
    EXPECT_EQ(gate.attempts(), 3);
    EXPECT_EQ(board.packets().size(), 3u);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "Окно закрывается: отправлено 3 из 11 слов. Профиль 00 записан не полностью.");
}

TEST_F(SlowWin32Test, APostedClickOrCloseDuringABoxStartsNothing) {
    gate.open();
    board.setPresent(false);
    std::size_t callsAtBox = 0;
    bool windowDuringBox = false;
    bool shown = false;
    messages.whileShown = [&] {
        if (std::exchange(shown, true)) return;
        callsAtBox = board.calls().size();
        // An automation's Invoke and taskkill's WM_CLOSE, run by the box's own nested loop.
        PostMessageW(panel.window().control("BtnSave"), BM_CLICK, 0, 0);
        PostMessageW(panel.window().control("BtnPWR"), BM_CLICK, 0, 0);
        PostMessageW(panel.handle(), WM_CLOSE, 0, 0);
        pumpUntil([] { return false; }, 100);
        windowDuringBox = IsWindow(panel.handle()) != FALSE;
    };
    click("BtnSave");
    ASSERT_TRUE(pumpUntil([this] { return panel.logic().unloaded(); }));
    EXPECT_TRUE(windowDuringBox);
    EXPECT_FALSE(IsWindow(panel.handle()));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, boardlink::kMsgDeviceNotFound);
    ASSERT_EQ(board.calls().size(), callsAtBox + 1);
    EXPECT_EQ(board.calls().back().op, UsbOp::Close);
}

}  // namespace
}  // namespace win32test
