// The libraries that stand around the USB library: the forwarding base (every call passed on, each in
// its turn), the real board's trace, and the board a program chooses.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/board_choice.h"
#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/forwarding_usb_library.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "link/tracing_usb_library.h"

namespace boardlink {
namespace {

/// A forwarding library whose turn is a mutex of the test's.
class TakingTurns final : public ForwardingUsbLibrary {
  public:
    TakingTurns(UsbLibrary& inner, std::mutex& turn) : ForwardingUsbLibrary(inner), turn_(turn) {}

  private:
    std::unique_lock<std::mutex> turn() override { return std::unique_lock<std::mutex>(turn_); }
    std::mutex& turn_;
};

/// The simulated board, noting for each call whether `turn` was held meanwhile (asked from another
/// thread: a thread may not try a mutex it holds).
class TurnWatchingBoard final : public UsbLibrary {
  public:
    explicit TurnWatchingBoard(std::mutex& turn) : turn_(turn) {}
    UsbCallStatus GetNumDevices(std::uint32_t* n) override { return note(board.GetNumDevices(n)); }
    UsbCallStatus GetProductString(std::uint32_t i, char* buffer, std::uint32_t options) override {
        return note(board.GetProductString(i, buffer, options));
    }
    UsbCallStatus SetTimeouts(std::uint32_t r, std::uint32_t w) override {
        return note(board.SetTimeouts(r, w));
    }
    UsbCallStatus Open(std::uint32_t device, UsbHandle* handle) override {
        return note(board.Open(device, handle));
    }
    UsbCallStatus Write(UsbHandle h, const std::uint8_t* b, std::uint32_t c, std::uint32_t* w,
                        void* o) override {
        return note(board.Write(h, b, c, w, o));
    }
    UsbCallStatus Read(UsbHandle h, std::uint8_t* b, std::uint32_t c, std::uint32_t* r, void* o) override {
        return note(board.Read(h, b, c, r, o));
    }
    UsbCallStatus Close(UsbHandle h) override { return note(board.Close(h)); }

    SimulatedBoard board;
    std::vector<bool> turnHeld;

  private:
    UsbCallStatus note(UsbCallStatus status) {
        bool held = false;
        std::thread([&] {
            held = !turn_.try_lock();
            if (!held) turn_.unlock();
        }).join();
        turnHeld.push_back(held);
        return status;
    }
    std::mutex& turn_;
};

/// A read-back through its own bracket: all seven operations, once each.
std::string readBackThrough(UsbLibrary& usb) {
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};
    std::string b1, b2, b3;
    EXPECT_TRUE(link.ReadRegisterWord(8, b1, b2, b3));
    return b1 + b2 + b3;
}

TEST(ForwardingUsbLibrary, PassesEveryCallOnEachInItsTurn) {
    std::mutex turn;
    TurnWatchingBoard inner(turn);
    TakingTurns usb(inner, turn);
    EXPECT_EQ(readBackThrough(usb), "844680");
    EXPECT_EQ(inner.board.calls().size(), 7u);
    EXPECT_EQ(inner.turnHeld, std::vector<bool>(7, true));

    // The base takes no turn of its own.
    TurnWatchingBoard plain(turn);
    ForwardingUsbLibrary forwarding(plain);
    EXPECT_EQ(readBackThrough(forwarding), "844680");
    EXPECT_EQ(plain.turnHeld, std::vector<bool>(7, false));
}

TEST(TracingUsbLibrary, TracesWhatReachedTheBoardAndWhatCameBackUntilStopped) {
    SimulatedBoard board;
    TracingUsbLibrary usb(board);
    std::ostringstream trace;
    usb.setTrace(&trace);
    EXPECT_EQ(readBackThrough(usb), "844680");
    EXPECT_EQ(trace.str(),
              "TX 8F E0 00 08 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "RX 8F 84 46 80 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF\n");

    usb.setTrace(nullptr);
    trace.str({});
    EXPECT_EQ(readBackThrough(usb), "844680");
    EXPECT_EQ(trace.str(), "");
}

TEST(TracingUsbLibrary, AShortWriteIsNotTracedAndAShortReadShowsWhatCame) {
    const struct {
        const char* name;
        bool onRead;
        const char* trace;
    } cases[] = {
        {"write", false, ""},
        {"read", true, "TX 8F E0 00 08 00 00 00 00 00 00 00 00 00 00 00 00\nRX 8F 84 46 80\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoard board;
        if (c.onRead)
            board.failRead(0, 0x22, 4);
        else
            board.failWrite(0, 0, 15);
        TracingUsbLibrary usb(board);
        std::ostringstream trace;
        usb.setTrace(&trace);
        RecordingMessageSink messages;
        RecordingProgramEnd end;
        BoardLink link{usb, messages, end};
        std::string b1, b2, b3;
        EXPECT_FALSE(link.ReadRegisterWord(8, b1, b2, b3));
        EXPECT_EQ(trace.str(), c.trace);
    }
}

TEST(ChosenBoard, TheSimulatedBoardTracesWithItsDecodingAndKeepsACallersTrace) {
    RecordingMessageSink messages;
    std::ostringstream trace;
    {
        ChosenBoard fresh(true, messages, &trace);
        ASSERT_NE(fresh.simulatedBoard(), nullptr);
        EXPECT_EQ(&fresh.usb(), fresh.simulatedBoard());
        EXPECT_EQ(readBackThrough(fresh.usb()), "844680");
        EXPECT_EQ(trace.str().rfind("TX 8F E0 00 08", 0), 0u) << trace.str();
        fresh.setTrace(nullptr);
        EXPECT_EQ(fresh.trace(), nullptr);
        trace.str({});
        readBackThrough(fresh.usb());
        EXPECT_EQ(trace.str(), "");
    }

    // A caller's board is the one used, and without a trace of the choice's it keeps its own.
    SimulatedBoard own;
    std::ostringstream ownTrace;
    own.setTrace(&ownTrace);
    ChosenBoard chosen(true, messages, nullptr, &own);
    EXPECT_EQ(&chosen.usb(), &own);
    readBackThrough(chosen.usb());
    EXPECT_NE(ownTrace.str().find("TX 8F E0 00 08"), std::string::npos) << ownTrace.str();
    EXPECT_TRUE(messages.messages.empty());
}

TEST(ChosenBoard, TheRealBoardWithoutItsLibraryCountsAbsentAndSaysWhyOnce) {
    // No USB library where the tests run: the loader's reason once, then the board is simply absent.
    RecordingMessageSink messages;
    std::ostringstream trace;
    ChosenBoard chosen(false, messages, &trace);
    EXPECT_EQ(chosen.simulatedBoard(), nullptr);
    RecordingProgramEnd end;
    BoardLink link{chosen.usb(), messages, end};
    EXPECT_FALSE(link.OpenBoardConnection());
    EXPECT_FALSE(link.OpenBoardConnection());
    ASSERT_EQ(messages.texts().size(), 3u);
    EXPECT_NE(messages.texts()[0].find(std::string("«") + defaultUsbLibraryName() + "»"), std::string::npos)
        << messages.texts()[0];
    EXPECT_EQ(messages.texts()[1], kMsgDeviceNotFound);
    EXPECT_EQ(messages.texts()[2], kMsgDeviceNotFound);
    EXPECT_EQ(trace.str(), "");
    EXPECT_TRUE(end.exitCodes.empty());
}

}  // namespace
}  // namespace boardlink
