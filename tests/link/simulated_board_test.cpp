// The simulated board on its own: profiles, board commands, handle rules, fault injection, trace.
#include "link/simulated_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip/register_words.h"
#include "link/board_link.h"
#include "link/recording_notice.h"

namespace boardlink {
namespace {

using Packet = std::array<std::uint8_t, 16>;

Packet packet(std::initializer_list<std::uint8_t> leading) {
    Packet p{};
    std::copy(leading.begin(), leading.end(), p.begin());
    return p;
}

/// A register word packet as a handler builds it.
Packet wordPacket(std::uint32_t word) {
    const auto b = chip::wordBytes(word);
    return packet({0x0F, b[0], b[1], b[2]});
}

/// Talks to the board straight through the library interface, one open handle.
class SimulatedBoardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(board.Open(0, &handle), 0); }

    UsbCallStatus write(const Packet& p, std::uint32_t* written = nullptr) {
        std::uint32_t n = 99;
        const UsbCallStatus s = board.Write(handle, p.data(), 16, &n, nullptr);
        if (written) *written = n;
        return s;
    }

    /// Sends a read-back request for register n and returns the reply's word (bytes 1..3).
    std::uint32_t readBack(std::uint8_t n) {
        EXPECT_EQ(write(packet({0x8F, 0xE0, 0x00, n})), 0);
        Packet reply{};
        std::uint32_t read = 0;
        EXPECT_EQ(board.Read(handle, reply.data(), 16, &read, nullptr), 0);
        EXPECT_EQ(read, 16u);
        EXPECT_EQ(reply[0], 0x8F);
        return (std::uint32_t{reply[1]} << 16) | (std::uint32_t{reply[2]} << 8) | reply[3];
    }

    SimulatedBoard board{boardlink::CallRecord::On};
    UsbHandle handle = 1;
};

TEST_F(SimulatedBoardTest, EveryProfileStartsWithTheInitialWords) {
    for (int p = 0; p < SimulatedBoard::kProfiles; ++p)
        for (const auto& r : chip::kRegisters) ASSERT_EQ(board.word(p, r.address), r.initialWord) << p;
    EXPECT_EQ(board.writeProfile(), 0);
    EXPECT_EQ(board.activeProfile(), 0);
    EXPECT_EQ(readBack(0xA), 0xA0FF38u);
}

TEST_F(SimulatedBoardTest, WordsGoToTheWriteProfileAndReadBackFromTheActiveOne) {
    const std::uint32_t words[] = {0x714000, 0x000123, 0x20ABCD, 0x812345,
                                   0xC00015};  // R07 selects profile 5
    for (std::uint32_t w : words) ASSERT_EQ(write(wordPacket(w)), 0);
    EXPECT_EQ(board.writeProfile(), 5);
    EXPECT_EQ(board.activeProfile(), 0);
    // Profile 0 still runs and kept its words: even the R07 word went into profile 5.
    EXPECT_EQ(readBack(0), 0x000001u);
    EXPECT_EQ(readBack(7), 0x700000u);

    ASSERT_EQ(write(wordPacket(0x914000)), 0);  // R09: profile 5 becomes active
    EXPECT_EQ(board.activeProfile(), 5);
    const struct {
        std::uint8_t address;
        std::uint32_t word;
    } expected[] = {{0, 0x000123}, {2, 0x20ABCD}, {8, 0x812345},  {7, 0x714000},
                    {9, 0x914000}, {1, 0x100000}, {0xA, 0xA0FF38}};
    for (const auto& e : expected) EXPECT_EQ(readBack(e.address), e.word) << int{e.address};

    // Selecting another write profile sends R09 into that profile, not into the active one.
    ASSERT_EQ(write(wordPacket(0x77C001)), 0);  // R07: profile 31, external trigger
    ASSERT_EQ(write(wordPacket(0x908000)), 0);  // R09: profile 2 active
    EXPECT_EQ(board.word(31, 7), 0x77C001u);
    EXPECT_EQ(board.word(31, 9), 0x908000u);
    EXPECT_EQ(board.word(5, 9), 0x914000u);
    EXPECT_EQ(board.word(2, 9), 0x900000u);
    EXPECT_EQ(readBack(0), 0x000001u);  // profile 2 still holds the initial words
}

TEST_F(SimulatedBoardTest, AddressesWithoutARegisterReadZeroAndIgnoreWrites) {
    ASSERT_EQ(write(wordPacket(0xB12345)), 0);
    for (std::uint8_t n : {0x0B, 0x0D, 0x0F, 0x10, 0xFF}) EXPECT_EQ(readBack(n), 0u) << int{n};
    EXPECT_EQ(board.word(0, 0xB), 0u);
}

TEST_F(SimulatedBoardTest, BoardCommands) {
    EXPECT_TRUE(board.powered());
    ASSERT_EQ(write(packet({0x0F, 0x01, 0x40, 0x00})), 0);
    EXPECT_FALSE(board.powered());
    ASSERT_EQ(write(packet({0x0F, 0x02})), 0);
    EXPECT_TRUE(board.powered());

    EXPECT_FALSE(board.directPins().has_value());
    ASSERT_EQ(write(packet({0x0F, 0x04, 0x16, 0x00, 0x09, 0x12})), 0);
    EXPECT_EQ(board.directPins(), (std::array<std::uint8_t, 4>{0x16, 0x00, 0x09, 0x12}));

    EXPECT_FALSE(board.externalControl());
    ASSERT_EQ(write(packet({0x0F, 0x05})), 0);
    EXPECT_TRUE(board.externalControl());
    // None of the commands touched a register.
    EXPECT_EQ(readBack(0), 0x000001u);
}

TEST_F(SimulatedBoardTest, HandlesThatAreNotOpenTransferNothing) {
    const UsbHandle opened = handle;
    EXPECT_NE(opened, 0u);
    EXPECT_NE(opened, 1u);
    UsbHandle second = 1;
    EXPECT_NE(board.Open(0, &second), 0);  // one connection at a time

    ASSERT_EQ(write(packet({0x8F, 0xE0, 0x00, 0x08})), 0);
    for (UsbHandle wrong : {UsbHandle{0}, UsbHandle{1}, opened + 1}) {
        std::uint32_t n = 99;
        Packet buf{};
        EXPECT_NE(board.Write(wrong, packet({0x0F, 0x01}).data(), 16, &n, nullptr), 0);
        EXPECT_EQ(n, 0u);
        EXPECT_NE(board.Read(wrong, buf.data(), 16, &n, nullptr), 0);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(buf, Packet{});
        board.Close(wrong);  // changes nothing
    }
    EXPECT_TRUE(board.powered());
    // The pending request and the open handle survived all of that.
    EXPECT_TRUE(board.isOpen());
    Packet reply{};
    std::uint32_t read = 0;
    EXPECT_EQ(board.Read(opened, reply.data(), 16, &read, nullptr), 0);
    EXPECT_EQ(reply[1], 0x84);
    EXPECT_EQ(board.packets().size(), 1u);  // only the request went out

    EXPECT_EQ(board.Close(opened), 0);
    EXPECT_FALSE(board.isOpen());
    std::uint32_t n = 99;
    EXPECT_NE(board.Write(opened, packet({0x0F, 0x01}).data(), 16, &n, nullptr), 0);  // closed before
    UsbHandle next = 1;
    ASSERT_EQ(board.Open(0, &next), 0);
    EXPECT_NE(next, opened);
}

TEST_F(SimulatedBoardTest, ReadWithoutARequestTimesOut) {
    Packet reply{};
    std::uint32_t read = 99;
    EXPECT_NE(board.Read(handle, reply.data(), 16, &read, nullptr), 0);
    EXPECT_EQ(read, 0u);
    // A request is answered once.
    readBack(8);
    EXPECT_NE(board.Read(handle, reply.data(), 16, &read, nullptr), 0);
}

TEST_F(SimulatedBoardTest, AbsentBoardFailsEnumerationOpenAndTransfers) {
    board.setPresent(false);
    std::uint32_t count = 7;
    EXPECT_NE(board.GetNumDevices(&count), 0);
    std::uint32_t written = 9;
    EXPECT_NE(board.Write(handle, packet({0x0F, 0x01}).data(), 16, &written, nullptr), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(board.powered());
    EXPECT_EQ(board.Close(handle), 0);
    UsbHandle h = 1;
    EXPECT_NE(board.Open(0, &h), 0);
    EXPECT_EQ(h, 1u);
}

TEST_F(SimulatedBoardTest, PresenceFlipsAtTheGivenCall) {
    board.clearCalls();
    board.setPresenceAtCall(1, false);
    board.setPresenceAtCall(3, true);
    std::uint32_t count = 0;
    EXPECT_EQ(board.GetNumDevices(&count), 0);  // call 0
    EXPECT_NE(board.GetNumDevices(&count), 0);  // call 1
    EXPECT_NE(board.GetNumDevices(&count), 0);  // call 2
    EXPECT_EQ(board.GetNumDevices(&count), 0);  // call 3
}

TEST_F(SimulatedBoardTest, InjectedWriteFaultKeepsThePacketFromTheBoard) {
    board.failWrite(1, 0x22, 16);
    std::uint32_t written = 0;
    ASSERT_EQ(write(wordPacket(0x000007), &written), 0);     // write 0
    EXPECT_EQ(write(wordPacket(0x000009), &written), 0x22);  // write 1: status fails, all bytes "went"
    EXPECT_EQ(written, 16u);
    EXPECT_EQ(board.word(0, 0), 0x000007u);
    EXPECT_EQ(board.packets(), std::vector<Packet>{wordPacket(0x000007)});
}

TEST_F(SimulatedBoardTest, InjectedShortReadDeliversTheHeadOfTheReply) {
    board.failRead(0, 0, 2);
    ASSERT_EQ(write(packet({0x8F, 0xE0, 0x00, 0x08})), 0);
    Packet reply{};
    reply.fill(0xEE);
    std::uint32_t read = 0;
    EXPECT_EQ(board.Read(handle, reply.data(), 16, &read, nullptr), 0);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(reply[0], 0x8F);
    EXPECT_EQ(reply[1], 0x84);
    EXPECT_EQ(reply[2], 0xEE);
}

// A board made as the programs make it keeps no record, however long it runs: asking for one is a test's
// mistake and says so, and the faults placed at a call still come at that call.
TEST(SimulatedBoardRecord, ABoardMadeWithoutARecordKeepsNoneAndStillCountsItsCalls) {
    SimulatedBoard board;
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{board, messages, end};
    std::string b1, b2, b3;
    ASSERT_TRUE(link.ReadRegisterWord(8, b1, b2, b3));
    EXPECT_THROW(board.calls(), std::logic_error);
    EXPECT_THROW(board.packets(), std::logic_error);

    board.clearCalls();
    board.setPresenceAtCall(1, false);
    std::uint32_t count = 0;
    EXPECT_EQ(board.GetNumDevices(&count), 0);  // call 0
    EXPECT_NE(board.GetNumDevices(&count), 0);  // call 1
}

TEST(SimulatedBoardTrace, OneLinePerPacketAndReply) {
    SimulatedBoard board{boardlink::CallRecord::On};
    std::ostringstream out;
    board.setTrace(&out);
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{board, messages, end};

    link.OpenBoardConnection();
    for (auto p : std::vector<std::vector<std::uint8_t>>{{0x0F, 0x71, 0x40, 0x00},
                                                         {0x0F, 0x84, 0x06, 0x48},
                                                         {0x0F, 0x91, 0x40, 0x00},
                                                         {0x0F, 0x01},
                                                         {0x0F, 0x02},
                                                         {0x0F, 0x05},
                                                         {0x0F, 0x04, 0x16, 0x00, 0x09, 0x12}})
        link.sendPacket(p);
    link.CloseBoardConnection();
    std::string b1, b2, b3;
    link.ReadRegisterWord(8, b1, b2, b3);
    const auto writesSoFar = static_cast<std::size_t>(std::count_if(
        board.calls().begin(), board.calls().end(), [](const UsbCall& c) { return c.op == UsbOp::Write; }));
    board.failWrite(writesSoFar, 0x22, 0);  // a failed write leaves no line
    link.OpenBoardConnection();
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x01});

    const std::vector<std::string> expected = {
        "TX 0F 71 40 00 00 00 00 00 00 00 00 00 00 00 00 00  R07 <- 714000 (write profile 5)",
        "TX 0F 84 06 48 00 00 00 00 00 00 00 00 00 00 00 00  R08 <- 840648",
        "TX 0F 91 40 00 00 00 00 00 00 00 00 00 00 00 00 00  R09 <- 914000 (active profile 5)",
        "TX 0F 01 40 00 00 00 00 00 00 00 00 00 00 00 00 00  power off",
        "TX 0F 02 40 00 00 00 00 00 00 00 00 00 00 00 00 00  power on",
        "TX 0F 05 40 00 00 00 00 00 00 00 00 00 00 00 00 00  external control",
        "TX 0F 04 16 00 09 12 00 00 00 00 00 00 00 00 00 00  DIRECT pins 16 00 09 12",
        "TX 8F E0 00 08 09 12 00 00 00 00 00 00 00 00 00 00  read R08",
        "RX 8F 84 06 48 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF  R08 = 840648",
    };
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);
    const std::regex format("(TX|RX)( [0-9A-F]{2}){16}(  \\S.*)?");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
    EXPECT_EQ(out.str().back(), '\n');
}

}  // namespace
}  // namespace boardlink
