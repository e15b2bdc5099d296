// The libraries that stand around the USB library: the forwarding base (every call passed on), the real
// board's trace, and the board a program chooses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

/// A read-back through its own bracket: all seven operations, once each.
std::string readBackThrough(UsbLibrary& usb) {
    // Each call builds a fresh link, so every read-back is a whole bracket of its own (listing,
    // timeouts, open, write, read, close). It returns reply bytes 1 to 3 as joined text: the reply
    // 8F 84 46 80 … at 207 gives "844680".
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};
    std::string b1, b2, b3;
    EXPECT_TRUE(link.ReadRegisterWord(8, b1, b2, b3));
    return b1 + b2 + b3;
}

// The inner board records its calls, so what reaches it through the forwarding wrapper can be
// checked: each of the seven operations once, in bracket order.
TEST(ForwardingUsbLibrary, PassesEveryCallOn) {
    SimulatedBoard inner{boardlink::CallRecord::On};
    ForwardingUsbLibrary forwarding(inner);
    EXPECT_EQ(readBackThrough(forwarding), "844680");
    std::vector<UsbOp> ops;
    for (const UsbCall& call : inner.calls()) ops.push_back(call.op);
    EXPECT_EQ(ops, (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::GetProductString, UsbOp::SetTimeouts,
                                       UsbOp::Open, UsbOp::Write, UsbOp::Read, UsbOp::Close}));
}

TEST(TracingUsbLibrary, TracesWhatReachedTheBoardAndWhatCameBackUntilStopped) {
    SimulatedBoard board;
    TracingUsbLibrary usb(board);
    std::ostringstream trace;
    usb.setTrace(&trace);
    EXPECT_EQ(readBackThrough(usb), "844680");
    // TX is the 16-byte request as written and RX the 16-byte reply; the returned "844680" is RX
    // bytes 1 to 3.
    EXPECT_EQ(trace.str(),
              "TX 8F E0 00 08 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "RX 8F 84 46 80 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF\n");

    // Clearing the stream as well means the empty check at 214 covers only the second read-back,
    // after tracing was switched off.
    usb.setTrace(nullptr);
    trace.str({});
    EXPECT_EQ(readBackThrough(usb), "844680");
    EXPECT_EQ(trace.str(), "");
}

// A write of 15 of 16 bytes leaves no TX line, so only a complete write is traced. A read that
// delivers 4 bytes with status 0x22 still traces the TX line and those 4 bytes.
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
        // Both faults make the read-back fail; only the trace differs between the cases.
        EXPECT_FALSE(link.ReadRegisterWord(8, b1, b2, b3));
        EXPECT_EQ(trace.str(), c.trace);
    }
}

// With true the choice is a simulated board; usb() is that board itself and it writes to the trace
// given. setTrace(nullptr) on the choice clears trace() and stops output from the board.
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
    // A null trace here leaves the caller's board with the trace it already had, so the request
    // still reaches ownTrace.
    ChosenBoard chosen(true, messages, nullptr, &own);
    EXPECT_EQ(&chosen.usb(), &own);
    readBackThrough(chosen.usb());
    EXPECT_NE(ownTrace.str().find("TX 8F E0 00 08"), std::string::npos) << ownTrace.str();
    // Neither choice of a simulated board shows the user anything.
    EXPECT_TRUE(messages.messages.empty());
}

TEST(ChosenBoard, TheRealBoardWithoutItsLibraryCountsAbsentAndSaysWhyOnce) {
    // No USB library where the tests run: the loader's reason once, then the board is simply absent.
    RecordingMessageSink messages;
    std::ostringstream trace;
    // Where the USB library cannot be loaded, the first open gives two messages: the loader's
    // reason, naming the library, then device-not-found. The second open gives only
    // device-not-found. Nothing is traced and the program is not ended.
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
