// BoardLink over the simulated board: the order of library calls, the messages, the end of the program
// after a failed transfer, and what stays behind in PacketBuffer.
#include "link/board_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace boardlink {
namespace {

using Packet = std::array<std::uint8_t, 16>;

// The link's own words: a program that closes after the failure says so through a FatalWording.
const std::string kWriteTail = " байтов. Отключите и включите заново питание устройства.";

// Reduces the recorded calls to their kinds, for comparisons of call order.
std::vector<UsbOp> ops(const SimulatedBoard& board) {
    std::vector<UsbOp> out;
    for (const UsbCall& c : board.calls()) out.push_back(c.op);
    return out;
}

// Builds the expected 16-byte packet: the leading bytes, then `rest` in every other byte. For
// example, packet({0x0F, 0x05}) is 0F 05 followed by fourteen 00.
Packet packet(std::initializer_list<std::uint8_t> leading, std::uint8_t rest = 0) {
    Packet p;
    p.fill(rest);
    std::copy(leading.begin(), leading.end(), p.begin());
    return p;
}

// The members are built in declaration order, so board, messages and end exist before link, which
// is constructed from them.
class BoardLinkTest : public ::testing::Test {
  protected:
    /// One handler's work: open, the packets, close.
    void handler(std::initializer_list<std::vector<std::uint8_t>> packets) {
        // The open's result is ignored; each sendPacket decides for itself whether anything goes
        // out.
        link.OpenBoardConnection();
        for (const auto& p : packets) link.sendPacket(p);
        link.CloseBoardConnection();
    }

    /// After the end of the program nothing reaches the library, the user or the program end again.
    void expectNothingAfterEnd() {
        // Takes the counts first, then calls every entry point of the link. No call, message or
        // second program end may follow, and the outputs keep their "x", "y", "z".
        ASSERT_TRUE(link.ended());
        const std::size_t calls = board.calls().size();
        const std::size_t shown = messages.messages.size();
        std::string b1 = "x", b2 = "y", b3 = "z";
        EXPECT_FALSE(link.DeviceFound());
        EXPECT_FALSE(link.OpenBoardConnection());
        link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x02});
        link.WritePacketIfPresent();
        link.UsbWritePacket();
        EXPECT_FALSE(link.ReadRegisterWord(8, b1, b2, b3));
        link.CloseBoardConnection();
        link.Unload();
        EXPECT_EQ(board.calls().size(), calls);
        EXPECT_EQ(messages.messages.size(), shown);
        EXPECT_EQ(end.exitCodes, std::vector<int>{kFatalUsbExitCode});
        EXPECT_EQ(b1 + b2 + b3, "xyz");
    }

    SimulatedBoard board{boardlink::CallRecord::On};
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{board, messages, end};
};

// One device, so the presence check is GetNumDevices plus one GetProductString. It runs once
// before SetTimeouts and Open and again before the packet's Write.
TEST_F(BoardLinkTest, HandlerWithBoardPresentCallsTheLibraryInOrder) {
    handler({{0x0F, 0x91, 0x40, 0x00}});

    ASSERT_EQ(ops(board), (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::GetProductString,
                                              UsbOp::SetTimeouts, UsbOp::Open, UsbOp::GetNumDevices,
                                              UsbOp::GetProductString, UsbOp::Write, UsbOp::Close}));
    const auto& c = board.calls();
    EXPECT_EQ(c[1].number, 0u);   // device index
    EXPECT_EQ(c[1].number2, 0u);  // serial-number option
    // Both timeouts are set to 10000.
    EXPECT_EQ(c[2].number, 10000u);
    EXPECT_EQ(c[2].number2, 10000u);
    EXPECT_EQ(c[3].number, 0u);  // device 0
    EXPECT_EQ(c[3].handle, 1u);  // the placeholder goes in
    // The opened handle is neither 0 (never opened) nor 1 (the placeholder put into Open).
    const UsbHandle opened = link.DeviceHandle;
    EXPECT_NE(opened, 0u);
    EXPECT_NE(opened, 1u);
    EXPECT_EQ(c[6].handle, opened);
    // The write is 16 bytes even though the packet given has 4; the rest comes from PacketBuffer.
    EXPECT_EQ(c[6].number, 16u);
    EXPECT_EQ(c[6].bytes, packet({0x0F, 0x91, 0x40, 0x00}));
    EXPECT_EQ(c[7].handle, opened);
    // Closing keeps the handle; the connection is over.
    EXPECT_EQ(link.DeviceHandle, opened);
    EXPECT_FALSE(link.connectionOpen());
    EXPECT_EQ(board.activeProfile(), 5);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(end.exitCodes.empty());
}

// Two brackets: each Open receives the placeholder 1, and the second Open yields a handle
// different from the first.
TEST_F(BoardLinkTest, EveryBracketStartsFromThePlaceholderAndGetsAFreshHandle) {
    handler({});
    const UsbHandle first = link.DeviceHandle;
    handler({});
    std::vector<UsbHandle> handlesIn;
    for (const UsbCall& c : board.calls())
        if (c.op == UsbOp::Open) handlesIn.push_back(c.handle);
    EXPECT_EQ(handlesIn, (std::vector<UsbHandle>{1, 1}));
    EXPECT_NE(link.DeviceHandle, first);
}

// DeviceFound is expected to be true even for a count of 0, so here presence does not follow from
// the count alone. One product string is asked per index, each with option 0.
TEST(BoardLinkPresence, AsksForOneProductStringPerDevice) {
    for (std::uint32_t count : {0u, 1u, 3u}) {
        SimulatedBoard board{boardlink::CallRecord::On};
        RecordingMessageSink messages;
        RecordingProgramEnd end;
        BoardLink link{board, messages, end};
        board.setDeviceCount(count);
        EXPECT_TRUE(link.DeviceFound()) << count;
        std::vector<std::uint32_t> indices;
        for (const UsbCall& c : board.calls()) {
            if (c.op != UsbOp::GetProductString) continue;
            indices.push_back(c.number);
            EXPECT_EQ(c.number2, 0u);
        }
        std::vector<std::uint32_t> expected(count);
        for (std::uint32_t i = 0; i < count; ++i) expected[i] = i;
        EXPECT_EQ(indices, expected) << count;
    }
}

// Only the low 16 bits of the status are kept, as a signed value. 0x12345 keeps 0x2345, 0x18000
// keeps 0x8000, read as -32768, and 0x10000 keeps 0, which counts as success even with a count of
// 0.
TEST(BoardLinkPresence, StatusKeepsTheLow16BitsAsASignedNumber) {
    const struct {
        UsbCallStatus status;
        std::int16_t kept;
        bool found;
    } cases[] = {
        {0x12345, 0x2345, false},
        {-1, -1, false},
        {0x18000, -32768, false},
        {0x10000, 0, true},  // nothing in the low half: the link sees success
    };
    for (const auto& c : cases) {
        SimulatedBoard board{boardlink::CallRecord::On};
        RecordingMessageSink messages;
        RecordingProgramEnd end;
        BoardLink link{board, messages, end};
        board.setDeviceCount(0);
        board.setDeviceCountStatus(c.status);
        EXPECT_EQ(link.DeviceFound(), c.found) << c.status;
        EXPECT_EQ(link.UsbStatus, c.kept) << c.status;
    }
}

// With the board absent, the check before Open fails. The user sees one message for the whole
// handler, and the placeholder handle 1 is closed. The handle stays 1 and the program goes on.
TEST_F(BoardLinkTest, AbsentBoardShowsOneMessageSendsNothingAndClosesThePlaceholder) {
    board.setPresent(false);
    handler({{0x0F, 0x91, 0x40, 0x00}, {0x0F, 0x01}});

    EXPECT_EQ(messages.messages, (std::vector<RecordedMessage>{{"Устройство не найдено.", ""}}));
    EXPECT_EQ(ops(board), (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::Close}));
    EXPECT_EQ(board.calls().back().handle, 1u);
    EXPECT_EQ(link.DeviceHandle, 1u);
    EXPECT_TRUE(end.exitCodes.empty());
    EXPECT_FALSE(link.ended());

    // The program goes on: with the board back the next handler reaches it, carrying byte 2 of the
    // packet that was held back (it was set in PacketBuffer all the same).
    board.setPresent(true);
    handler({{0x0F, 0x05}});
    // The held-back 0F 91 40 00 left 40 00 in bytes 2 and 3. 0F 01 and then 0F 05 overwrote only
    // bytes 0 and 1, so 0F 05 40 00 goes out.
    EXPECT_EQ(board.packets(), std::vector<Packet>{packet({0x0F, 0x05, 0x40, 0x00})});
}

// The open failed while the board was absent, so the handle is still the placeholder. A board
// plugged in afterwards gets no write, and only the placeholder is closed.
TEST_F(BoardLinkTest, BoardPluggedInAfterAnAbsentOpenGetsNothingUntilTheNextOpen) {
    board.setPresent(false);
    EXPECT_FALSE(link.OpenBoardConnection());
    board.setPresent(true);
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x91, 0x40, 0x00});
    link.UsbWritePacket();  // not even the bare primitive writes through the placeholder
    link.CloseBoardConnection();

    EXPECT_EQ(ops(board), (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::Close}));
    EXPECT_EQ(board.calls().back().handle, 1u);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kMsgDeviceNotFound});
    EXPECT_TRUE(end.exitCodes.empty());
    // The bytes were still set: they are part of PacketBuffer's history.
    EXPECT_EQ(link.PacketBuffer, packet({0x0F, 0x91, 0x40, 0x00}));
}

// The presence check before each write skips the packet sent while the board is unplugged, with no
// message. The next packet goes out on the same handle, and that handle is closed.
TEST_F(BoardLinkTest, BoardUnpluggedMidHandlerSkipsPacketsSilently) {
    ASSERT_TRUE(link.OpenBoardConnection());
    const UsbHandle opened = link.DeviceHandle;
    board.setPresent(false);
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x01});
    board.setPresent(true);
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x02});
    link.CloseBoardConnection();

    // 0F 02 overwrote the same two bytes that 0F 01 had set, so the rest is still zero.
    EXPECT_EQ(board.packets(), std::vector<Packet>{packet({0x0F, 0x02})});
    EXPECT_EQ(board.calls().back().op, UsbOp::Close);
    EXPECT_EQ(board.calls().back().handle, opened);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(end.exitCodes.empty());
}

// Open status 0x11 is fatal: one message, no Close after the failed Open, and the program is
// ended.
TEST_F(BoardLinkTest, FailedOpenEndsTheProgram) {
    board.setOpenStatus(0x11);
    EXPECT_FALSE(link.OpenBoardConnection());
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x01});
    link.CloseBoardConnection();

    EXPECT_EQ(messages.messages,
              (std::vector<RecordedMessage>{
                  {"Ошибка при открытии устройства. Переподключите устройство и попробуйте снова.", ""}}));
    EXPECT_EQ(ops(board), (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::GetProductString,
                                              UsbOp::SetTimeouts, UsbOp::Open}));
    expectNothingAfterEnd();
}

// One transfer fault: where it hits, which direction fails, the status and byte count the board
// reports, and the full message expected.
struct TransferFaultCase {
    const char* name;
    bool inReadBack;  ///< the fault hits ReadRegisterWord rather than a packet of a handler
    bool onRead;      ///< the read fails rather than the write
    UsbCallStatus status;
    std::uint32_t transferred;
    std::string message;
};

// Lets gtest print a case by its name.
void PrintTo(const TransferFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardLinkTransferFault : public BoardLinkTest,
                               public ::testing::WithParamInterface<TransferFaultCase> {};

// Status 0 with 15 bytes and status 0x22 with all 16 are both fatal: a non-zero status or a short
// count is enough. The message shows the count in the form "N из  16".
TEST_P(BoardLinkTransferFault, ShowsTheCountsAndEndsTheProgram) {
    const TransferFaultCase& c = GetParam();
    if (c.onRead)
        board.failRead(0, c.status, c.transferred);
    else
        board.failWrite(0, c.status, c.transferred);

    std::string b1 = "old", b2 = "old", b3 = "old";
    if (c.inReadBack) {
        EXPECT_FALSE(link.ReadRegisterWord(8, b1, b2, b3));
    } else {
        link.OpenBoardConnection();
        link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x84, 0x06, 0x48});
        link.sendPacket(std::vector<std::uint8_t>{0x0F, 0xA0, 0x00, 0x07});  // the handler would go on
        link.CloseBoardConnection();
    }

    EXPECT_EQ(messages.messages, (std::vector<RecordedMessage>{{c.message, ""}}));
    // A failed read-back leaves the caller's strings as they were.
    EXPECT_EQ(b1 + b2 + b3, "oldoldold");
    // On a write fault no packet counts as sent; on a read fault the request did go out.
    EXPECT_TRUE(board.packets().empty() || c.onRead);
    // The failed transfer is the last call: no further packet and no close.
    const UsbOp last = board.calls().back().op;
    // The failed transfer is the last call: no further packet and no Close.
    EXPECT_EQ(last, c.onRead ? UsbOp::Read : UsbOp::Write);
    expectNothingAfterEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardLinkTransferFault,
    ::testing::Values(TransferFaultCase{"ShortWrite", false, false, 0, 15,
                                        "Ошибка записи в USB. Записано  15 из  16" + kWriteTail},
                      TransferFaultCase{"FailedWriteOfAllBytes", false, false, 0x22, 16,
                                        "Ошибка записи в USB. Записано  16 из  16" + kWriteTail},
                      TransferFaultCase{"FailedWriteOfNothing", false, false, 0x22, 0,
                                        "Ошибка записи в USB. Записано  0 из  16" + kWriteTail},
                      TransferFaultCase{"ReadBackRequestShort", true, false, 0, 3,
                                        "Ошибка записи в USB. Записано  3 из  16" + kWriteTail},
                      TransferFaultCase{"ShortRead", true, true, 0, 15,
                                        "Ошибка чтения USB. Прочитано  15 из  16" + kWriteTail},
                      TransferFaultCase{"FailedReadOfAllBytes", true, true, 0x22, 16,
                                        "Ошибка чтения USB. Прочитано  16 из  16" + kWriteTail},
                      TransferFaultCase{"FailedReadOfNothing", true, true, -1, 0,
                                        "Ошибка чтения USB. Прочитано  0 из  16" + kWriteTail}),
    [](const ::testing::TestParamInfo<TransferFaultCase>& info) { return std::string(info.param.name); });

/// Marks which failure it was given, so a test sees the link hand over the cause and both parts.
class TaggingWording final : public FatalWording {
  public:
    // Joins cause, failure and advice with '|', so a test can see each part the link handed over.
    std::string text(const FatalMessage& m) const override {
        const char* cause = m.cause == FatalMessage::Cause::Open    ? "open"
                            : m.cause == FatalMessage::Cause::Write ? "write"
                                                                    : "read";
        return std::string(cause) + "|" + m.failure + "|" + m.advice;
    }
};

// Each fault is run with the tagging wording and without it. Without it, the expected text drops
// the tag and turns the remaining '|' into a space: "write|A|B" becomes "A B". lastMessage()
// returns what was shown.
TEST_F(BoardLinkTest, AFatalFailureIsShownInTheWordingGivenAndThenAsTheLinkWordsIt) {
    const TaggingWording wording;
    const struct {
        const char* name;
        void (*fault)(SimulatedBoard&);
        bool readBack;
        std::string shown;
    } cases[] = {
        {"open", [](SimulatedBoard& b) { b.setOpenStatus(7); }, false,
         "open|Ошибка при открытии устройства.|Переподключите устройство и попробуйте снова."},
        {"write", [](SimulatedBoard& b) { b.failWrite(0, 0, 9); }, false,
         "write|Ошибка записи в USB. Записано  9 из  16 байтов.|Отключите и включите заново питание "
         "устройства."},
        {"read", [](SimulatedBoard& b) { b.failRead(0, 0, 2); }, true,
         "read|Ошибка чтения USB. Прочитано  2 из  16 байтов.|Отключите и включите заново питание "
         "устройства."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool worded : {true, false}) {
            SimulatedBoard b;
            RecordingMessageSink shown;
            RecordingProgramEnd ended;
            BoardLink l{b, shown, ended};
            if (worded) l.setFatalWording(&wording);
            c.fault(b);
            std::string b1, b2, b3;
            if (c.readBack) {
                l.ReadRegisterWord(8, b1, b2, b3);
            } else if (l.OpenBoardConnection()) {
                l.sendPacket(std::vector<std::uint8_t>{0x0F, 0x91, 0x40, 0x00});
            }
            const std::string expected = worded ? c.shown : [&] {
                std::string t = c.shown.substr(c.shown.find('|') + 1);
                t[t.find('|')] = ' ';
                return t;
            }();
            EXPECT_EQ(shown.messages, (std::vector<RecordedMessage>{{expected, ""}}));
            EXPECT_EQ(l.lastMessage(), expected);
            EXPECT_EQ(ended.exitCodes, std::vector<int>{kFatalUsbExitCode});
        }
    }
}

// The read-back request is 8F E0 00 followed by the register number, here 08. A 16-byte read
// follows, and the whole reply stays in PacketBuffer. b1 to b3 are reply bytes 1 to 3 as text.
TEST_F(BoardLinkTest, ReadRegisterWordRunsItsOwnBracketAndLeavesTheReplyInTheBuffer) {
    std::string b1, b2, b3;
    ASSERT_TRUE(link.ReadRegisterWord(8, b1, b2, b3));

    EXPECT_EQ(b1 + " " + b2 + " " + b3, "84 46 80");  // R08 of profile 0 as the board starts
    ASSERT_EQ(ops(board),
              (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::GetProductString, UsbOp::SetTimeouts,
                                  UsbOp::Open, UsbOp::Write, UsbOp::Read, UsbOp::Close}));
    EXPECT_EQ(board.calls()[4].bytes, packet({0x8F, 0xE0, 0x00, 0x08}));
    EXPECT_EQ(board.calls()[5].number, 16u);
    EXPECT_EQ(link.PacketBuffer, (Packet{0x8F, 0x84, 0x46, 0x80, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
                                         0xBB, 0xBC, 0xBD, 0xBE, 0xBF}));
    EXPECT_FALSE(link.connectionOpen());
    EXPECT_TRUE(messages.messages.empty());
}

// With the board absent the read-back leaves the strings untouched, shows one message, closes the
// placeholder and does not end the program.
TEST_F(BoardLinkTest, ReadRegisterWordWithTheBoardAbsentReportsItOnceAndGoesOn) {
    board.setPresent(false);
    std::string b1 = "AA", b2 = "BB", b3 = "CC";
    EXPECT_FALSE(link.ReadRegisterWord(8, b1, b2, b3));

    EXPECT_EQ(b1 + b2 + b3, "AABBCC");
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kMsgDeviceNotFound});
    EXPECT_EQ(ops(board), (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::Close}));
    EXPECT_EQ(board.calls().back().handle, 1u);
    EXPECT_TRUE(end.exitCodes.empty());
    EXPECT_FALSE(link.ended());
}

// Each packet sets only its leading bytes, and every later byte keeps what the previous packet or
// reply left.
TEST_F(BoardLinkTest, UnsetBytesKeepWhatTheLastPacketLeft) {
    // The first packet ever: bytes 2 to 15 are still zero.
    handler({{0x0F, 0x01}});
    // A register word, then a power packet that carries its bytes 2 and 3.
    handler({{0x0F, 0x91, 0x40, 0x00}});
    handler({{0x0F, 0x02}});
    EXPECT_EQ(board.packets(), (std::vector<Packet>{packet({0x0F, 0x01}), packet({0x0F, 0x91, 0x40, 0x00}),
                                                    packet({0x0F, 0x02, 0x40, 0x00})}));
}

// The reply to R0A is 8F A0 FF 38 followed by the tail C0 to CB. 0F 02 overwrites bytes 0 and 1
// only, so FF 38 and the tail go out with it.
TEST_F(BoardLinkTest, ReplyBytesGoOutAgainInLaterPackets) {
    board.setReplyTail({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB});
    std::string b1, b2, b3;
    ASSERT_TRUE(link.ReadRegisterWord(0xA, b1, b2, b3));  // R0A: A0 FF 38
    handler({{0x0F, 0x02}, {0x0F, 0x84, 0x06, 0x48}});

    const std::vector<Packet> sent = board.packets();
    ASSERT_EQ(sent.size(), 3u);  // the request, the power-on packet, the R08 word
    EXPECT_EQ(sent[1], (Packet{0x0F, 0x02, 0xFF, 0x38, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                               0xC9, 0xCA, 0xCB}));
    EXPECT_EQ(sent[2], (Packet{0x0F, 0x84, 0x06, 0x48, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                               0xC9, 0xCA, 0xCB}));
    // The next read-back request carries the reply's tail too.
    ASSERT_TRUE(link.ReadRegisterWord(0, b1, b2, b3));
    // The request sets bytes 0 to 3 only, so the tail C0 to CB is still there.
    EXPECT_EQ(board.packets().back(), (Packet{0x8F, 0xE0, 0x00, 0x00, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
                                              0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB}));
}

// Unload closes whatever handle is held: 0 before any open; after a bracket, the handle from that
// bracket, which the close at its end keeps.
TEST_F(BoardLinkTest, UnloadClosesWhateverTheHandleHolds) {
    link.Unload();
    ASSERT_EQ(ops(board), std::vector<UsbOp>{UsbOp::Close});
    EXPECT_EQ(board.calls()[0].handle, 0u);  // never used: the handle is still 0

    handler({});
    const UsbHandle last = link.DeviceHandle;
    link.Unload();
    EXPECT_EQ(board.calls().back().op, UsbOp::Close);
    EXPECT_EQ(board.calls().back().handle, last);
    // Unloading is a normal end: the fatal exit is not asked for.
    EXPECT_TRUE(end.exitCodes.empty());
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace boardlink
