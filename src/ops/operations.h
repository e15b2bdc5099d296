#pragma once
// The operations layer: every request that reaches the board (write data, activate a profile, power,
// external control, raw register words into a profile, read a profile back) as one packet sequence,
// written once. The window, pll-ctl and the Python module only translate between their users and
// these calls; none of them builds a packet itself.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "chip/plans.h"
#include "chip/register_words.h"
#include "link/board_link.h"
#include "link/user_notice.h"

namespace ops {

/// How a request ended.
enum class Status {
    Done,         ///< every packet of the request reached the board
    Refused,      ///< an input has no defined result; nothing was sent, the board was not touched
    BoardAbsent,  ///< no board at the open: nothing was sent
    Dropped,      ///< the board vanished part-way: `sent` of `total` packets went out, the rest did not
    BoardError,   ///< an open, write or read failed; the link has ended and makes no further call
    Busy,         ///< another program kept the board busy past the wait: nothing was sent
};

/// What happened, for a face to report in its own way. The user has already been told through the
/// MessageSink; `message` repeats the last thing said.
struct Outcome {
    Status status = Status::Done;
    std::string message;
    int sent = 0;          ///< packets that reached the board (read-back requests not counted)
    int total = 0;         ///< packets the request consists of
    bool stopped = false;  ///< the proceed hook stopped it before a transfer (status Dropped)
    bool ok() const { return status == Status::Done; }
};

/// The window's own changes to its controls, made once the connection is open and before the first
/// packet: a failed write then ends the program with the caption already changed, as it would have been.
using AfterOpen = std::function<void()>;

/// One register word as read back: its address and bytes 1..3 of the reply.
using ReadBack = std::function<void(std::uint8_t address, const std::array<std::uint8_t, 3>& bytes)>;

/// Asked before every packet and read-back of a request with its place in it (from 0) and the request's
/// number of them: false stops the request there, before that transfer, with its connection closed.
using Proceed = std::function<bool(int step, int steps)>;

/// "Плата отключилась во время записи: отправлено S из T слов. Профиль PP записан не полностью."
std::string droppedWriteMessage(int sent, int total, int profile);

class Operations {
  public:
    Operations(boardlink::BoardLink& link, boardlink::MessageSink& messages);

    /// Shows a face's refusal of an input and reports it; nothing is sent.
    Outcome refuse(const std::string& message);
    /// Shows a message about a request that ended with `status` after `sent` packets, and reports it: for
    /// what a face or a batch finds wrong beyond the link's own failures (a reply from another register).
    Outcome report(Status status, const std::string& message, int sent = 0);

    /// "Записать данные": the packets of a computed press (the write-profile word first), or the plan's
    /// refusal. The texts the plan writes back are the face's business.
    Outcome writeData(const chip::WriteDataPlan& plan);
    /// "Включить профиль": the active-profile word for `profile` (0..31).
    Outcome activateProfile(int profile);
    /// The chip's power: `on` sends the power-on packet, otherwise the power-off packet.
    Outcome power(bool on, const AfterOpen& afterOpen = {});
    /// "Внеш.": ticked sends the external-control packet; cleared only opens and closes the connection.
    Outcome externalControl(bool on, const AfterOpen& afterOpen = {});
    /// "Записать профиль": the write-profile word for `profile` and `trigger`, then `words` as given (the
    /// caller chooses them and their order).
    Outcome writeRegisters(int profile, int trigger, std::span<const chip::RegisterWord> words);
    /// "Считать профиль": selects `profile` for writing and running, then reads the twelve registers back
    /// in address order, handing each to `onRow` as soon as its reply is in.
    Outcome readProfile(int profile, int trigger, const ReadBack& onRow);

    /// A batch: one connection and one presence check for many requests (a profile file), instead of a
    /// bracket and a check per request and packet. Requests made while it is open use it; a board that
    /// vanishes then shows up as a failed transfer. Not Done when the board is absent or cannot be opened.
    Outcome beginBatch();
    /// Closes the batch's connection.
    void endBatch();
    bool inBatch() const { return batch_; }

    /// Asked before each transfer of every request from now on (a window's progress and its way to stop a
    /// request when it closes); empty: every request runs to its end.
    void setProceed(Proceed proceed) { proceed_ = std::move(proceed); }

  private:
    struct Sequence;
    class Hold;
    Outcome open(Sequence& seq);
    /// Asks the proceed hook about the next transfer; false once the request is stopped.
    bool proceed(Sequence& seq);
    Outcome open(Sequence& seq, Hold& hold);
    bool send(Sequence& seq, std::span<const std::uint8_t> leadingBytes);
    bool sendWord(Sequence& seq, chip::RegisterWord word);
    Outcome finish(Sequence& seq);

    boardlink::BoardLink& link_;
    boardlink::MessageSink& messages_;
    bool batch_ = false;
    Proceed proceed_;
    /// The lock a batch holds until endBatch().
    boardlink::BoardLock* batchLock_ = nullptr;
};

}  // namespace ops
