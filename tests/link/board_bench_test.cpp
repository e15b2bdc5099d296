// A bench of three boards behind the stand-in USB library: the list of boards, and a link that names a
// board by its serial number reaches that board and no other, before and after a re-plug that moves
// it to another device number. The library's log names the board of every open, write and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/board_link.h"
#include "link/board_list.h"
#include "link/fault_lib/fault_boards.h"
#include "link/link_messages.h"
#include "link/recording_notice.h"

namespace boardlink {
namespace {

using faultusb::FaultBoards;

const std::vector<std::uint8_t> kPowerOff{0x0F, 0x01};
const std::string kPowerOffLine = " 0F 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

/// The log's lines that write, open or close, in order.
std::vector<std::string> handleLines(const FaultBoards& lib) {
    std::vector<std::string> out;
    for (const std::string& l : lib.lines())
        if (l.rfind("Write", 0) == 0 || l.rfind("Open", 0) == 0 || l.rfind("Close", 0) == 0) out.push_back(l);
    return out;
}

struct Bench {
    explicit Bench(const std::string& settings, const std::string& serial = {})
        : lib(settings, true), link(lib, messages, end, serial) {}
    /// One request: open, one packet, close.
    Sent powerOff() {
        Sent sent = Sent::BoardAbsent;
        if (link.OpenBoardConnection()) sent = link.sendPacket(kPowerOff);
        link.CloseBoardConnection();
        return sent;
    }
    FaultBoards lib;
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link;
};

TEST(BoardBench, ListsEveryBoardWithItsSerialAndDescriptionAndKeepsOneWhoseSerialFails) {
    FaultBoards three("boards=A1:B2:C3");
    const std::vector<AttachedBoard> boards = listBoards(three);
    ASSERT_EQ(boards.size(), 3u);
    const char* serials[] = {"A1", "B2", "C3"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boards[i].index, i);
        EXPECT_EQ(boards[i].serial, serials[i]);
        EXPECT_EQ(boards[i].description, SimulatedBoard::kSimulatedDescription);
    }

    FaultBoards failing("boards=A1:B2:C3,no-serial=1");
    const std::vector<AttachedBoard> listed = listBoards(failing);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].serial, "");
    EXPECT_EQ(listed[1].description, SimulatedBoard::kSimulatedDescription);
    EXPECT_EQ(listed[2].serial, "C3");

    FaultBoards none("absent");
    EXPECT_TRUE(listBoards(none).empty());
}

TEST(BoardBench, EachSerialReachesItsOwnBoardOnly) {
    for (const std::string serial : {"A1", "B2", "C3"}) {
        SCOPED_TRACE(serial);
        Bench bench("boards=A1:B2:C3", serial);
        EXPECT_EQ(bench.powerOff(), Sent::Yes);
        EXPECT_EQ(handleLines(bench.lib),
                  (std::vector<std::string>{"Open @" + serial, "Write @" + serial + kPowerOffLine,
                                            "Close @" + serial}));
        for (const std::string other : {"A1", "B2", "C3"})
            EXPECT_EQ(bench.lib.board(other)->powered(), other != serial) << other;
        EXPECT_TRUE(bench.messages.messages.empty());
    }
}

struct Unreached {
    const char* name;
    std::string settings;
    std::string serial;
    Found found;
    std::string message;
};

TEST(BoardBench, AnUnknownOrDoubledSerialSendsNothing) {
    const Unreached cases[] = {
        {"unknown", "boards=A1:B2:C3", "Z9", Found::Absent, "Плата «Z9» не найдена; подключены: A1, B2, C3."},
        {"unknown among a board without serial", "boards=A1:B2,no-serial=0", "Z9", Found::Absent,
         "Плата «Z9» не найдена; подключены: (без номера), B2."},
        {"none attached", "boards=A1:B2:C3,absent", "A1", Found::Absent, kMsgDeviceNotFound},
        {"all unplugged", "boards=A1:B2:C3,reorder=0:", "A1", Found::Absent,
         "Плата «A1» не найдена; ни одна плата не подключена."},
        {"doubled", "boards=A1:C3:A1", "A1", Found::Refused, boardAmbiguousMessage("A1")},
        // A serial a prefix or part of another's is not that board.
        {"prefix", "boards=A1:B2:C3", "A", Found::Absent, "Плата «A» не найдена; подключены: A1, B2, C3."},
    };
    for (const Unreached& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.settings, c.serial);
        EXPECT_EQ(bench.link.FindBoard(), c.found);
        EXPECT_EQ(bench.messages.texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(bench.link.OpenBoardConnection());
        EXPECT_EQ(bench.link.sendPacket(kPowerOff), Sent::BoardAbsent);
        bench.link.CloseBoardConnection();
        EXPECT_FALSE(bench.link.ended());
        for (const std::string& l : handleLines(bench.lib)) EXPECT_EQ(l.rfind("Close", 0), 0u) << l;
        for (const std::string s : {"A1", "B2", "C3"})
            if (SimulatedBoard* b = bench.lib.board(s)) {
                EXPECT_TRUE(b->powered()) << s;
            }
    }
    EXPECT_NE(boardAmbiguousMessage("A1").find("«A1»"), std::string::npos);
}

TEST(BoardBench, NoChoiceIsDeviceZeroWithTheCallsOfOneBoard) {
    Bench bench("boards=A1:B2:C3");
    EXPECT_EQ(bench.powerOff(), Sent::Yes);
    const std::vector<std::string> enumeration = {"GetNumDevices", "GetProductString 0 0",
                                                  "GetProductString 1 0", "GetProductString 2 0"};
    std::vector<std::string> expected = enumeration;
    expected.insert(expected.end(), {"SetTimeouts", "Open @A1"});
    expected.insert(expected.end(), enumeration.begin(), enumeration.end());
    expected.insert(expected.end(), {"Write @A1" + kPowerOffLine, "Close @A1"});
    EXPECT_EQ(bench.lib.lines(), expected);
    EXPECT_EQ(bench.link.foundSerial(), "A1");
}

TEST(BoardBench, AReplugThatMovesTheBoardNeverWritesToAnotherOne) {
    // B2 opens as device 1 (calls 0..5); its first packet goes out (presence check 6..9, write 10); then
    // the boards come back in another order and device 1 is A1.
    Bench bench("boards=A1:B2:C3,reorder=11:B2:A1:C3", "B2");
    ASSERT_TRUE(bench.link.OpenBoardConnection());
    EXPECT_EQ(bench.link.foundIndex(), 1u);
    EXPECT_EQ(bench.link.sendPacket(kPowerOff), Sent::Yes);
    EXPECT_EQ(bench.link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x02}), Sent::BoardAbsent);
    bench.link.CloseBoardConnection();
    // The next request finds B2 again, now as device 0.
    EXPECT_EQ(bench.powerOff(), Sent::Yes);
    EXPECT_EQ(bench.link.foundIndex(), 0u);
    for (const std::string& l : handleLines(bench.lib)) EXPECT_NE(l.find("@B2"), std::string::npos) << l;
    EXPECT_FALSE(bench.lib.board("B2")->powered());
    EXPECT_TRUE(bench.lib.board("A1")->powered());

    // A read-back opens a connection of its own, and finds B2 by its serial number too.
    Bench reading("boards=A1:B2:C3,reorder=6:C3:B2:A1", "B2");
    std::string b1, b2, b3;
    ASSERT_TRUE(reading.link.ReadRegisterWord(8, b1, b2, b3));
    for (const std::string& l : handleLines(reading.lib)) EXPECT_NE(l.find("@B2"), std::string::npos) << l;
}

}  // namespace
}  // namespace boardlink
