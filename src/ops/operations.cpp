#include "ops/operations.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "chip/plan_messages.h"
#include "link/board_lock.h"
#include "ops/messages.h"
#include "ops/request.h"

namespace ops {

using boardlink::BoardLink;
using boardlink::Sent;

namespace {

constexpr std::uint8_t kPowerOff = 0x01;
constexpr std::uint8_t kPowerOn = 0x02;
constexpr std::uint8_t kExternalControl = 0x05;

constexpr bool validProfile(int profile) {
    return profile >= 0 && profile < 32;
}

}  // namespace

std::string droppedWriteMessage(int sent, int total, int profile) {
    return messages::droppedWrite(sent, total, profile);
}

/// The board's lock for one request, let go when the request ends, so another program's packets never
/// come between its own. Each board has its own: with a serial number chosen it is taken before the first
/// library call; otherwise once the open's presence check has said which board device 0 is. Inside a
/// batch the batch holds it.
class Operations::Hold {
  public:
    explicit Hold(Operations& ops) : ops_(ops) {}
    ~Hold() {
        if (lock_) lock_->release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    /// Takes the lock of the board with serial number `serial` unless one is held already (or a batch
    /// holds it). Done when the request may go on; otherwise the outcome to report (shown already).
    Outcome take(int total, const std::string& serial) {
        if (lock_ || ops_.batch_) return {};
        boardlink::BoardLock* lock = ops_.link_.usb().requestLock(serial);
        if (!lock) return {};
        switch (lock->acquire()) {
            case boardlink::BoardLock::Taken::Yes:
                lock_ = lock;
                return {};
            case boardlink::BoardLock::Taken::Busy:
                return shown(
                    messages::boardBusy(static_cast<int>(boardlink::BoardLock::kDefaultWait.count() / 1000)),
                    total);
            case boardlink::BoardLock::Taken::Failed:
                return shown(messages::lockFailed(lock->failure()), total);
        }
        return {};
    }
    /// The board named by its serial number: its lock comes first. Device 0 waits for the open.
    Outcome takeChosen(int total) {
        if (ops_.link_.chosenSerial().empty()) return {};
        return take(total, ops_.link_.chosenSerial());
    }
    /// Keeps the lock past this object's end: a batch lets it go in endBatch().
    boardlink::BoardLock* keep() { return std::exchange(lock_, nullptr); }

  private:
    Outcome shown(const std::string& message, int total) {
        ops_.messages_.showMessage(message);
        return {Status::Busy, message, 0, total};
    }

    Operations& ops_;
    boardlink::BoardLock* lock_ = nullptr;
};

/// The state of one request while its packets go out.
struct Operations::Sequence {
    int total = 0;
    int sent = 0;
    /// The profile the words land in, for the message when the board vanishes part-way; -1 when the
    /// request writes no profile.
    int profile = -1;
    bool absentAtOpen = false;
    bool dropped = false;
    /// Transfers asked for so far (packets and read-backs), and how many the request makes.
    int step = 0;
    int steps = 0;
    /// Stopped by the proceed hook before a transfer.
    bool stopped = false;
};

Operations::Operations(BoardLink& link, boardlink::MessageSink& messages)
    : link_(link), messages_(messages) {}

Outcome Operations::refuse(const std::string& message) {
    return report(Status::Refused, message);
}

Outcome Operations::report(Status status, const std::string& message, int sent) {
    messages_.showMessage(message);
    return {status, message, sent, 0};
}

Outcome Operations::open(Sequence& seq, Hold& hold) {
    if (link_.ended()) return {Status::BoardError, link_.lastMessage(), 0, seq.total};
    if (batch_) return {};
    if (Outcome o = hold.takeChosen(seq.total); !o.ok()) return o;
    // With no board the request still runs to its end without sending, so whatever the face changes
    // after the open changes the same way; only the packets are held back.
    switch (link_.FindBoard()) {
        case boardlink::Found::Yes:
            break;
        case boardlink::Found::Refused:
            return {Status::Refused, link_.lastMessage(), 0, seq.total};
        case boardlink::Found::Absent:
            if (link_.ended()) return {Status::BoardError, link_.lastMessage(), 0, seq.total};
            seq.absentAtOpen = true;
            return {};
    }
    if (Outcome o = hold.take(seq.total, link_.foundSerial()); !o.ok()) return o;
    if (!link_.OpenFoundBoard()) return {Status::BoardError, link_.lastMessage(), 0, seq.total};
    return {};
}

bool Operations::proceed(Sequence& seq) {
    const int steps = std::max(seq.steps, seq.total);
    if (!proceed_ || seq.stopped || proceed_(seq.step++, steps)) return !seq.stopped;
    seq.stopped = true;
    return false;
}

bool Operations::send(Sequence& seq, std::span<const std::uint8_t> leadingBytes) {
    if (seq.dropped || link_.ended()) return false;
    if (!proceed(seq)) return false;
    const Sent result = link_.sendPacket(
        leadingBytes, batch_ ? BoardLink::Presence::CheckedAtOpen : BoardLink::Presence::CheckEachPacket);
    switch (result) {
        case Sent::Yes:
            ++seq.sent;
            return true;
        case Sent::Failed:
            return false;
        case Sent::BoardAbsent:
            // Absent since the open: the sequence goes on unsent, as it always has. Gone since then:
            // nothing more goes out in this request, even if the board is back by the next packet,
            // or the profile would end up with a gap the user never hears of.
            if (seq.absentAtOpen) return true;
            seq.dropped = true;
            return false;
    }
    return false;
}

bool Operations::sendWord(Sequence& seq, chip::RegisterWord word) {
    const auto b = chip::wordBytes(word);
    const std::uint8_t packet[] = {boardlink::CmdWriteWord, b[0], b[1], b[2]};
    return send(seq, packet);
}

Outcome Operations::finish(Sequence& seq) {
    if (link_.ended()) return {Status::BoardError, link_.lastMessage(), seq.sent, seq.total};
    if (!batch_) link_.CloseBoardConnection();
    if (seq.stopped && !seq.absentAtOpen) {
        const std::string message = messages::stoppedWrite(seq.sent, seq.total, seq.profile);
        messages_.showMessage(message);
        return {Status::Dropped, message, seq.sent, seq.total, true};
    }
    if (seq.dropped) {
        const std::string message = seq.total > 1 && seq.profile >= 0
                                        ? droppedWriteMessage(seq.sent, seq.total, seq.profile)
                                        : std::string(boardlink::kMsgDeviceNotFound);
        messages_.showMessage(message);
        return {Status::Dropped, message, seq.sent, seq.total};
    }
    // The link's own words: with a serial number chosen they name it and the boards attached.
    if (seq.absentAtOpen) return {Status::BoardAbsent, link_.lastMessage(), 0, seq.total};
    return {Status::Done, {}, seq.sent, seq.total};
}

Outcome Operations::writeData(const chip::WriteDataPlan& plan) {
    if (!plan.ok()) return refuse(plan.error);
    Sequence seq;
    seq.total = static_cast<int>(plan.packets.size());
    seq.profile = plan.profile;
    Hold hold(*this);
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    for (const chip::PacketBytes& p : plan.packets) {
        if (!send(seq, std::span<const std::uint8_t>(p.bytes.data(), p.count))) break;
    }
    return finish(seq);
}

Outcome Operations::activateProfile(int profile) {
    // A number outside 0..31 would spill into the register address of the word.
    if (!validProfile(profile)) return refuse(chip::messages::badActProfile());
    Sequence seq;
    seq.total = 1;
    Hold hold(*this);
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    sendWord(seq, chip::activeProfileWord(profile));
    return finish(seq);
}

Outcome Operations::power(bool on, const AfterOpen& afterOpen) {
    Sequence seq;
    seq.total = 1;
    Hold hold(*this);
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    if (afterOpen) afterOpen();
    const std::uint8_t packet[] = {boardlink::CmdWriteWord, on ? kPowerOn : kPowerOff};
    send(seq, packet);
    return finish(seq);
}

Outcome Operations::externalControl(bool on, const AfterOpen& afterOpen) {
    Sequence seq;
    seq.total = on ? 1 : 0;
    Hold hold(*this);
    // Opened and closed on both paths, so clearing the box with the board absent is reported too.
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    if (afterOpen) afterOpen();
    if (on) {
        const std::uint8_t packet[] = {boardlink::CmdWriteWord, kExternalControl};
        send(seq, packet);
    }
    return finish(seq);
}

Outcome Operations::writeRegisters(int profile, int trigger, std::span<const chip::RegisterWord> words) {
    if (!validProfile(profile)) return refuse(messages::badProfileNumber());
    Sequence seq;
    seq.total = 1 + static_cast<int>(words.size());
    seq.profile = profile;
    Hold hold(*this);
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    if (sendWord(seq, chip::writeProfileWord(profile, trigger))) {
        for (chip::RegisterWord w : words) {
            if (!sendWord(seq, w)) break;
            // A raw write-profile word among the rows redirects the words after it.
            if ((w >> 20) == 0x7) seq.profile = static_cast<int>((w >> 14) & 0x1F);
        }
    }
    return finish(seq);
}

Outcome Operations::readProfile(int profile, int trigger, const ReadBack& onRow) {
    if (!validProfile(profile)) return refuse(messages::badProfileNumber());
    Sequence seq;
    seq.total = 2;
    seq.steps = seq.total + static_cast<int>(std::size(chip::kRegisters));
    // Held for the selection and all twelve read-backs: the replies must come from this profile.
    Hold hold(*this);
    if (Outcome o = open(seq, hold); !o.ok()) return o;
    // The profile becomes both the one written and the one running, so the registers read back are
    // that profile's.
    if (sendWord(seq, chip::writeProfileWord(profile, trigger)))
        sendWord(seq, chip::activeProfileWord(profile));
    // Each read-back of a single request opens a connection of its own, so this one is closed first.
    Outcome selected = finish(seq);
    // With no board at the open the user has already been told once; reading on would only repeat
    // the message twelve times and leave the map as it is. Without the selection words the replies
    // would come from another profile.
    if (!selected.ok()) return selected;

    // Address order, the order the registers are listed in.
    int read = 0;
    for (const chip::RegisterInfo& reg : chip::kRegisters) {
        const std::uint8_t address = reg.address;
        if (!proceed(seq)) {
            const std::string message =
                messages::stoppedRead(read, static_cast<int>(std::size(chip::kRegisters)), profile);
            messages_.showMessage(message);
            return {Status::Dropped, message, seq.sent, seq.total, true};
        }
        ++read;
        if (batch_) {
            const auto bytes = link_.readWordOnOpenConnection(address);
            if (!bytes) return {Status::BoardError, link_.lastMessage(), seq.sent, seq.total};
            onRow(address, *bytes);
            continue;
        }
        std::string t1, t2, t3;
        if (!link_.ReadRegisterWord(address, t1, t2, t3)) {
            if (link_.ended()) return {Status::BoardError, link_.lastMessage(), seq.sent, seq.total};
            return {Status::Dropped, link_.lastMessage(), seq.sent, seq.total};
        }
        onRow(address, {link_.PacketBuffer[1], link_.PacketBuffer[2], link_.PacketBuffer[3]});
    }
    return selected;
}

Outcome Operations::beginBatch() {
    if (link_.ended()) return {Status::BoardError, link_.lastMessage(), 0, 0};
    if (batch_) return {};
    Hold hold(*this);
    if (Outcome o = hold.takeChosen(0); !o.ok()) return o;
    const boardlink::Found found = link_.FindBoard();
    if (found == boardlink::Found::Refused) return {Status::Refused, link_.lastMessage(), 0, 0};
    if (found == boardlink::Found::Absent) {
        if (link_.ended()) return {Status::BoardError, link_.lastMessage(), 0, 0};
        link_.CloseBoardConnection();
        return {Status::BoardAbsent, link_.lastMessage(), 0, 0};
    }
    if (Outcome o = hold.take(0, link_.foundSerial()); !o.ok()) return o;
    if (!link_.OpenFoundBoard()) return {Status::BoardError, link_.lastMessage(), 0, 0};
    batchLock_ = hold.keep();
    batch_ = true;
    return {};
}

void Operations::endBatch() {
    if (!batch_) return;
    batch_ = false;
    if (!link_.ended()) link_.CloseBoardConnection();
    if (batchLock_) std::exchange(batchLock_, nullptr)->release();
}

}  // namespace ops
