// The operations layer over the simulated board: a board that vanishes part-way through a request
// stops it with one message, and a batch uses one connection and one presence check.
#include "ops/operations.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "chip/plans.h"
#include "link/board_lock.h"
#include "link/link_messages.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "ops/request.h"

namespace {

using boardlink::SimulatedBoard;
using boardlink::UsbOp;
using ops::Status;

constexpr const char* kNotFound = "Устройство не найдено.";

/// The window's initial texts.
chip::WriteDataInputs initialTexts() {
    return ops::defaultInputs();
}

struct OpsTest : ::testing::Test {
    SimulatedBoard board{boardlink::CallRecord::On};
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};
    ops::Operations operations{link, messages};

    int countOf(UsbOp op) const {
        int n = 0;
        for (const auto& c : board.calls()) n += c.op == op;
        return n;
    }
};

/// One request of each kind that sends packets, with what it sends.
struct DropCase {
    const char* name;
    int packets;  ///< packets of the whole request
    std::function<ops::Outcome(ops::Operations&)> run;
    /// The message when the board is gone from packet `k` on.
    std::function<std::string(int k)> message;
};

std::string singlePacketMessage(int) {
    return kNotFound;
}

const std::vector<DropCase>& dropCases() {
    static const std::vector<DropCase> cases{
        {"WriteDataFixed", 11,
         [](ops::Operations& o) {
             return o.writeData(chip::PlanWriteData(initialTexts(), chip::Mode::Fixed, ','));
         },
         [](int k) {
             return "Плата отключилась во время записи: отправлено " + std::to_string(k) +
                    " из 11 слов. Профиль 00 записан не полностью.";
         }},
        {"WriteDataLfmProfile07", 11,
         [](ops::Operations& o) {
             auto in = initialTexts();
             in.recProfile = "07";
             return o.writeData(chip::PlanWriteData(in, chip::Mode::Lfm, ','));
         },
         [](int k) {
             return "Плата отключилась во время записи: отправлено " + std::to_string(k) +
                    " из 11 слов. Профиль 07 записан не полностью.";
         }},
        {"WriteDataDirect", 1,
         [](ops::Operations& o) {
             return o.writeData(chip::PlanWriteData(initialTexts(), chip::Mode::Direct, ','));
         },
         singlePacketMessage},
        {"WriteRegistersFromList", 4,
         [](ops::Operations& o) {
             const chip::RegisterWord words[] = {0x000002, 0x200090, 0x400000};
             return o.writeRegisters(31, 1, words);
         },
         [](int k) {
             return "Плата отключилась во время записи: отправлено " + std::to_string(k) +
                    " из 4 слов. Профиль 31 записан не полностью.";
         }},
        // Row 07 of the map redirects the words after it: the incomplete profile is the one it names.
        {"WriteRegistersRedirected", 3,
         [](ops::Operations& o) {
             const chip::RegisterWord words[] = {0x714000, 0x000002};
             return o.writeRegisters(0, 0, words);
         },
         [](int k) {
             return "Плата отключилась во время записи: отправлено " + std::to_string(k) +
                    " из 3 слов. Профиль " + (k >= 2 ? "05" : "00") + " записан не полностью.";
         }},
        {"Activate", 1, [](ops::Operations& o) { return o.activateProfile(5); }, singlePacketMessage},
        {"PowerOff", 1, [](ops::Operations& o) { return o.power(false); }, singlePacketMessage},
        {"ExternalControl", 1, [](ops::Operations& o) { return o.externalControl(true); },
         singlePacketMessage},
    };
    return cases;
}

class DropTest : public OpsTest, public ::testing::WithParamInterface<DropCase> {};

// The open takes four calls (count, product string, time-outs, open); each packet then takes three
// (count, product string, write), so the presence check of packet k is call 4 + 3k.
TEST_P(DropTest, BoardGoneAtEachPacketStopsThePressAndSaysHowFarItGot) {
    const DropCase& c = GetParam();
    for (int k = 0; k < c.packets; ++k) {
        SCOPED_TRACE("board gone at packet " + std::to_string(k));
        SimulatedBoard sim{boardlink::CallRecord::On};
        boardlink::RecordingMessageSink shown;
        boardlink::RecordingProgramEnd end;
        boardlink::BoardLink l{sim, shown, end};
        ops::Operations o{l, shown};
        const std::size_t check = 4 + 3 * static_cast<std::size_t>(k);
        sim.setPresenceAtCall(check, false);
        // Back by the very next call: the rest of the press must still not go out.
        sim.setPresenceAtCall(check + 1, true);

        const ops::Outcome outcome = c.run(o);

        EXPECT_EQ(outcome.status, Status::Dropped);
        EXPECT_EQ(outcome.sent, k);
        EXPECT_EQ(outcome.total, c.packets);
        EXPECT_EQ(static_cast<int>(sim.packets().size()), k);
        EXPECT_EQ(shown.texts(), std::vector<std::string>{c.message(k)});
        EXPECT_EQ(outcome.message, c.message(k));
        // Closed as usual, and nothing after the close.
        ASSERT_FALSE(sim.calls().empty());
        EXPECT_EQ(sim.calls().back().op, UsbOp::Close);
        EXPECT_FALSE(sim.isOpen());
        EXPECT_TRUE(end.exitCodes.empty());
    }
}

TEST_P(DropTest, BoardThereThroughoutSendsEverything) {
    const ops::Outcome outcome = GetParam().run(operations);
    EXPECT_EQ(outcome.status, Status::Done);
    EXPECT_EQ(outcome.sent, GetParam().packets);
    EXPECT_EQ(static_cast<int>(board.packets().size()), GetParam().packets);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(DropTest, BoardAbsentAtTheOpenIsToldOnceAndNothingGoesOut) {
    board.setPresent(false);
    const ops::Outcome outcome = GetParam().run(operations);
    EXPECT_EQ(outcome.status, Status::BoardAbsent);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kNotFound});
    EXPECT_EQ(countOf(UsbOp::Write), 0);
    EXPECT_EQ(countOf(UsbOp::Close), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, DropTest, ::testing::ValuesIn(dropCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsTest, ReadProfileStopsWhenASelectionWordCannotGoOut) {
    // The write-profile word goes out, the board vanishes before the active-profile word: the replies
    // would come from another profile, so nothing is read.
    board.setPresenceAtCall(7, false);
    board.setPresenceAtCall(8, true);
    int rows = 0;
    const ops::Outcome outcome = operations.readProfile(5, 0, [&](std::uint8_t, const auto&) { ++rows; });
    EXPECT_EQ(outcome.status, Status::Dropped);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(countOf(UsbOp::Read), 0);
    EXPECT_EQ(board.packets().size(), 1u);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kNotFound});
}

TEST_F(OpsTest, FailedWriteEndsTheRequestAsABoardError) {
    board.failWrite(3, 0, 15);
    const ops::Outcome outcome =
        operations.writeData(chip::PlanWriteData(initialTexts(), chip::Mode::Fixed, ','));
    EXPECT_EQ(outcome.status, Status::BoardError);
    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.message, boardlink::writeErrorMessage(15));
    EXPECT_EQ(programEnd.exitCodes, std::vector<int>{boardlink::kFatalUsbExitCode});
    EXPECT_EQ(countOf(UsbOp::Close), 0);
}

TEST_F(OpsTest, RefusedPlanTouchesNoBoard) {
    auto in = initialTexts();
    in.recProfile = "32";
    const ops::Outcome outcome = operations.writeData(chip::PlanWriteData(in, chip::Mode::Fixed, ','));
    EXPECT_EQ(outcome.status, Status::Refused);
    EXPECT_TRUE(board.calls().empty());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{outcome.message});
}

// Every entry point that takes a profile number refuses one outside 0..31 itself, whatever a face checked
// before: a profile number past 31 would otherwise be cut to its low five bits and land in profile 0.
TEST_F(OpsTest, EveryEntryPointRefusesAProfileOutsideTheChipsThirtyTwo) {
    const std::array<chip::RegisterWord, 1> words{0x200090};
    const std::function<ops::Outcome(int)> entries[] = {
        [&](int p) { return operations.activateProfile(p); },
        [&](int p) { return operations.writeRegisters(p, 0, words); },
        [&](int p) { return operations.readProfile(p, 0, {}); },
        [&](int p) {
            auto in = initialTexts();
            in.recProfile = std::to_string(p);
            return operations.writeData(chip::PlanWriteData(in, chip::Mode::Fixed, ','));
        },
    };
    for (int profile : {32, 63, -1}) {
        for (std::size_t i = 0; i < std::size(entries); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i) + ", profile " + std::to_string(profile));
            messages.messages.clear();
            const ops::Outcome outcome = entries[i](profile);
            EXPECT_EQ(outcome.status, Status::Refused);
            EXPECT_EQ(outcome.sent, 0);
            EXPECT_EQ(messages.texts(), std::vector<std::string>{outcome.message});
        }
    }
    EXPECT_TRUE(board.calls().empty());
}

// A batch of 32 profiles: one presence check and one open for all of them, so the library is called
// barely more than once per packet; the words land exactly as the per-request path puts them.
TEST_F(OpsTest, BatchSendsEveryPacketOverOneConnection) {
    SimulatedBoard perRequest{boardlink::CallRecord::On};
    boardlink::BoardLink otherLink{perRequest, messages, programEnd};
    ops::Operations unbatched{otherLink, messages};

    ASSERT_TRUE(operations.beginBatch().ok());
    for (int p = 0; p < 32; ++p) {
        auto in = initialTexts();
        in.recProfile = std::to_string(p);
        in.fout = std::to_string(1000 + 17 * p);
        const auto plan = chip::PlanWriteData(in, chip::Mode::Lfm, ',');
        EXPECT_TRUE(operations.writeData(plan).ok());
        EXPECT_TRUE(unbatched.writeData(plan).ok());
    }
    operations.endBatch();

    EXPECT_EQ(board.packets(), perRequest.packets());
    EXPECT_EQ(countOf(UsbOp::GetNumDevices), 1);
    EXPECT_EQ(countOf(UsbOp::Open), 1);
    EXPECT_EQ(countOf(UsbOp::Close), 1);
    const double callsPerPacket = static_cast<double>(board.calls().size()) / board.packets().size();
    EXPECT_LE(callsPerPacket, 1.05);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OpsTest, BatchReadsBackThroughItsOwnConnection) {
    ASSERT_TRUE(operations.beginBatch().ok());
    const chip::RegisterWord words[] = {0x000123, 0x844680};
    ASSERT_TRUE(operations.writeRegisters(9, 0, words).ok());
    std::array<chip::RegisterWord, 16> read{};
    const auto outcome =
        operations.readProfile(9, 0, [&](std::uint8_t a, const std::array<std::uint8_t, 3>& b) {
            read[a] = (chip::RegisterWord{b[0]} << 16) | (chip::RegisterWord{b[1]} << 8) | b[2];
        });
    operations.endBatch();
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(read[0x0], 0x000123u);
    EXPECT_EQ(read[0x8], 0x844680u);
    EXPECT_EQ(read[0x7], 0x724000u);  // the selection word the read itself sent
    EXPECT_EQ(countOf(UsbOp::Open), 1);
}

TEST_F(OpsTest, BoardVanishingInABatchShowsUpAsAFailedTransfer) {
    ASSERT_TRUE(operations.beginBatch().ok());
    board.setPresent(false);
    const ops::Outcome outcome = operations.activateProfile(3);
    EXPECT_EQ(outcome.status, Status::BoardError);
    EXPECT_EQ(outcome.message, boardlink::writeErrorMessage(0));
    // Nothing else happens once the link has ended.
    EXPECT_EQ(operations.power(true).status, Status::BoardError);
    operations.endBatch();
    EXPECT_EQ(countOf(UsbOp::Close), 0);
}

TEST_F(OpsTest, ABoardNamedBySerialThatIsNotThereOrNotAloneGetsNothing) {
    struct Case {
        const char* name;
        std::uint32_t devices;  ///< the simulated board answers its serial number for each
        std::string serial;
        Status status;
        std::string message;
    };
    const Case cases[] = {
        {"absent", 1, "Z9", Status::BoardAbsent, "Плата «Z9» не найдена; подключены: SIM-5712-0001."},
        {"doubled", 2, "SIM-5712-0001", Status::Refused, boardlink::boardAmbiguousMessage("SIM-5712-0001")},
    };
    const std::vector<std::pair<const char*, std::function<ops::Outcome(ops::Operations&)>>> requests = {
        {"activate", [](ops::Operations& o) { return o.activateProfile(3); }},
        {"read",
         [](ops::Operations& o) {
             return o.readProfile(3, 0, [](std::uint8_t, const std::array<std::uint8_t, 3>&) {});
         }},
        {"batch", [](ops::Operations& o) { return o.beginBatch(); }},
    };
    for (const Case& c : cases) {
        for (const auto& [what, request] : requests) {
            SCOPED_TRACE(std::string(c.name) + " " + what);
            SimulatedBoard bench{boardlink::CallRecord::On};
            bench.setDeviceCount(c.devices);
            boardlink::RecordingMessageSink shown;
            boardlink::BoardLink named{bench, shown, programEnd, c.serial};
            ops::Operations namedOps{named, shown};
            const ops::Outcome o = request(namedOps);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.message, c.message);
            EXPECT_EQ(shown.texts(), std::vector<std::string>{c.message});
            EXPECT_FALSE(namedOps.inBatch());
            for (const auto& call : bench.calls()) {
                EXPECT_NE(call.op, UsbOp::Open);
                EXPECT_NE(call.op, UsbOp::Write);
            }
        }
    }
}

TEST_F(OpsTest, BatchWithNoBoardIsAbsent) {
    board.setPresent(false);
    EXPECT_EQ(operations.beginBatch().status, Status::BoardAbsent);
    EXPECT_FALSE(operations.inBatch());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kNotFound});
}

/// The simulated board behind a lock shared with "another program" (another thread here), as the
/// run-time loaded library is.
class LockedBoard final : public boardlink::UsbLibrary {
  public:
    LockedBoard(SimulatedBoard& board, boardlink::BoardLock& lock) : board_(board), lock_(lock) {}
    boardlink::UsbCallStatus GetNumDevices(std::uint32_t* n) override { return board_.GetNumDevices(n); }
    boardlink::UsbCallStatus GetProductString(std::uint32_t i, char* b, std::uint32_t o) override {
        return board_.GetProductString(i, b, o);
    }
    boardlink::UsbCallStatus SetTimeouts(std::uint32_t r, std::uint32_t w) override {
        return board_.SetTimeouts(r, w);
    }
    boardlink::UsbCallStatus Open(std::uint32_t d, boardlink::UsbHandle* h) override {
        return board_.Open(d, h);
    }
    boardlink::UsbCallStatus Write(boardlink::UsbHandle h, const std::uint8_t* b, std::uint32_t c,
                                   std::uint32_t* w, void* o) override {
        return board_.Write(h, b, c, w, o);
    }
    boardlink::UsbCallStatus Read(boardlink::UsbHandle h, std::uint8_t* b, std::uint32_t c, std::uint32_t* r,
                                  void* o) override {
        return board_.Read(h, b, c, r, o);
    }
    boardlink::UsbCallStatus Close(boardlink::UsbHandle h) override { return board_.Close(h); }
    boardlink::BoardLock* requestLock(const std::string& serial) override {
        asked.push_back(serial);
        return &lock_;
    }
    /// The serial numbers whose lock was asked for, in order.
    std::vector<std::string> asked;

  private:
    SimulatedBoard& board_;
    boardlink::BoardLock& lock_;
};

/// Whether another holder of the lock's name gets it at once, from another thread.
bool freeElsewhere(const std::string& name) {
    return std::async(std::launch::async,
                      [&] {
                          boardlink::BoardLock other(std::chrono::milliseconds(0), name);
                          const bool taken = other.acquire() == boardlink::BoardLock::Taken::Yes;
                          if (taken) other.release();
                          return taken;
                      })
        .get();
}

struct LockedOpsTest : OpsTest {
    std::string name = boardlink::BoardLock::defaultName() + "-ops-test-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       std::to_string(reinterpret_cast<std::uintptr_t>(this));
    boardlink::BoardLock lock{std::chrono::milliseconds(100), name};
    LockedBoard locked{board, lock};
    // Named by its serial number, the board's lock comes before the first library call.
    boardlink::BoardLink lockedLink{locked, messages, programEnd, board.serial()};
    ops::Operations lockedOps{lockedLink, messages};
};

TEST_F(LockedOpsTest, EveryRequestWaitsForTheBoardThenIsBusyWithNothingSent) {
    const chip::RegisterWord words[] = {0x000123};
    const std::vector<std::pair<const char*, std::function<ops::Outcome(ops::Operations&)>>> requests = {
        {"write",
         [](ops::Operations& o) {
             return o.writeData(chip::PlanWriteData(initialTexts(), chip::Mode::Fixed, ','));
         }},
        {"activate", [](ops::Operations& o) { return o.activateProfile(3); }},
        {"power", [](ops::Operations& o) { return o.power(true); }},
        {"external", [](ops::Operations& o) { return o.externalControl(true); }},
        {"write-regs", [&](ops::Operations& o) { return o.writeRegisters(3, 0, words); }},
        {"read",
         [](ops::Operations& o) {
             return o.readProfile(3, 0, [](std::uint8_t, const std::array<std::uint8_t, 3>&) {});
         }},
        {"batch", [](ops::Operations& o) { return o.beginBatch(); }},
    };
    std::promise<void> taken, done;
    std::thread holder([&] {
        boardlink::BoardLock other(std::chrono::milliseconds(0), name);
        ASSERT_EQ(other.acquire(), boardlink::BoardLock::Taken::Yes);
        taken.set_value();
        done.get_future().wait();
        other.release();
    });
    taken.get_future().wait();
    for (const auto& [what, request] : requests) {
        SCOPED_TRACE(what);
        messages.messages.clear();
        const ops::Outcome o = request(lockedOps);
        EXPECT_EQ(o.status, Status::Busy);
        EXPECT_EQ(o.sent, 0);
        EXPECT_NE(o.message.find("Плата занята другой программой"), std::string::npos) << o.message;
        EXPECT_EQ(messages.texts(), std::vector<std::string>{o.message});
    }
    EXPECT_FALSE(lockedOps.inBatch());
    EXPECT_TRUE(board.calls().empty());
    done.set_value();
    holder.join();

    // Free again: the request goes through and lets the lock go when it ends.
    EXPECT_TRUE(lockedOps.activateProfile(3).ok());
    EXPECT_TRUE(freeElsewhere(name));
}

TEST_F(LockedOpsTest, DeviceZeroTakesItsOwnSerialsLockOnceThePresenceCheckNamedIt) {
    board.setSerial("B-7");
    boardlink::BoardLink plain{locked, messages, programEnd};
    ops::Operations plainOps{plain, messages};
    std::promise<void> taken, done;
    std::thread holder([&] {
        boardlink::BoardLock other(std::chrono::milliseconds(0), name);
        ASSERT_EQ(other.acquire(), boardlink::BoardLock::Taken::Yes);
        taken.set_value();
        done.get_future().wait();
        other.release();
    });
    taken.get_future().wait();
    const ops::Outcome o = plainOps.power(true);
    done.set_value();
    holder.join();
    EXPECT_EQ(o.status, Status::Busy);
    // Only the enumeration that said which board device 0 is: nothing opened, nothing sent.
    std::vector<UsbOp> seen;
    for (const auto& c : board.calls()) seen.push_back(c.op);
    EXPECT_EQ(seen, (std::vector<UsbOp>{UsbOp::GetNumDevices, UsbOp::GetProductString}));
    EXPECT_EQ(locked.asked, std::vector<std::string>{"B-7"});
}

TEST_F(LockedOpsTest, ABatchHoldsTheBoardFromBeginToEnd) {
    ASSERT_TRUE(lockedOps.beginBatch().ok());
    EXPECT_FALSE(freeElsewhere(name));
    // Requests inside the batch go through under the batch's hold.
    EXPECT_TRUE(lockedOps.activateProfile(3).ok());
    EXPECT_TRUE(lockedOps.readProfile(3, 0, [](std::uint8_t, const std::array<std::uint8_t, 3>&) {}).ok());
    EXPECT_FALSE(freeElsewhere(name));
    lockedOps.endBatch();
    EXPECT_TRUE(freeElsewhere(name));
}

}  // namespace
