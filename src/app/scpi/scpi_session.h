#pragma once
// The board as a SCPI instrument, without sockets: the settings every connection shares, the board behind
// one link per request, and each connection's session (its header path, error queue and status
// registers). A program message goes through the command table (scpi_commands.cpp) onto the same request
// kit as pll-ctl and the window: computePress and ops::Operations.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/usb_library.h"
#include "ops/operations.h"

namespace scpi {

/// The board the connections share. Each request gets a link and an Operations of its own, which take
/// the library's board lock for the request alone, so another program (the window, pll-ctl) gets its
/// turn between two requests, and a failed transfer leaves nothing behind for the next request.
class Board {
  public:
    /// `serial` names the board to reach; empty, device 0 as every face has it without a choice.
    explicit Board(boardlink::UsbLibrary& usb, std::string serial = {})
        : usb_(usb), serial_(std::move(serial)) {}
    /// One request, carried out by `call` on a fresh link.
    ops::Outcome request(const std::function<ops::Outcome(ops::Operations&)>& call);
    /// The serial number of the board named, else of device 0 as the library gives it (printable ASCII
    /// only), "" when it gives none.
    std::string serial();
    /// Whether the library reports the board attached: the one named, else any.
    bool present();

  private:
    boardlink::UsbLibrary& usb_;
    std::string serial_;
};

/// What the instrument holds: the inputs of the next "Записать данные" by key, as texts the press takes,
/// and the states last set through it.
struct Settings {
    std::map<std::string, std::string, std::less<>> inputs;  ///< every ops::inputKeys() key
    bool externalReference = true;  ///< "Внешний генератор Fоп", set at start
    bool power = true;              ///< the chip starts powered
    bool external = false;
    /// The window's initial settings.
    static Settings initial();
    /// The inputs as (key, text) pairs for ops::computePress.
    std::vector<std::pair<std::string, std::string>> given() const;
};

/// One instrument: its settings and its board, shared by every connection.
struct Instrument {
    explicit Instrument(Board& board) : board(board) {}
    Board& board;
    Settings settings = Settings::initial();
    /// Where a board error is logged (one line each), with the connection's name first; null: nowhere.
    std::function<void(const std::string&)> log;
};

/// One error queue entry.
struct QueuedError {
    int code = 0;
    std::string detail;  ///< the device-dependent text, UTF-8 ("" for none)
};

/// One connection: its own header path, error queue and status registers.
class Session {
  public:
    /// At most this many errors wait in the queue; one more replaces the last with -350.
    static constexpr std::size_t kQueueSize = 16;

    Session(Instrument& instrument, std::string name = {});

    /// Carries out one program message (a line without its LF). Gives the answer line (without LF), or
    /// nullopt when the message asks nothing. A message with any refused unit sends nothing and answers
    /// nothing; each refusal goes into the queue.
    std::optional<std::string> message(std::string_view line);
    /// Queues an error found outside a message (a line past the bound: -363).
    void error(int code, std::string detail = {});
    /// -410: an answer dropped unread.
    void answerDropped();
    /// -363: a line past LineInput::kMaxLine dropped.
    void lineDropped();

    const std::deque<QueuedError>& queue() const { return queue_; }
    /// The oldest error, taken out of the queue; nullopt when it is empty.
    std::optional<QueuedError> popError();
    /// *CLS: the queue and the event status register emptied.
    void clear();
    /// The status byte without its message-available bit: error queue not empty (0x04), an enabled
    /// standard event (0x20), and the request-service summary (0x40) when an enabled one of these is set.
    std::uint8_t statusByte() const;
    Instrument& instrument() { return instrument_; }

    // The IEEE 488.2 status registers of this connection.
    std::uint8_t esr = 0;  ///< standard event status
    std::uint8_t ese = 0;  ///< its enable mask
    std::uint8_t sre = 0;  ///< service request enable
    /// Answers in UTF-8 rather than ASCII with \u escapes (PLL:ENCoding).
    bool utf8 = false;
    /// The connection's name in log lines ("[::1]:50312").
    const std::string& name() const { return name_; }

  private:
    friend class Message;
    Instrument& instrument_;
    std::string name_;
    std::vector<std::string> path_;  ///< the subsystem a unit without ':' or '*' continues in
    std::deque<QueuedError> queue_;
};

/// Program messages from a byte stream: lines end at LF; a line longer than kMaxLine is dropped whole,
/// up to its LF, and reported once.
class LineInput {
  public:
    static constexpr std::size_t kMaxLine = 64 * 1024;
    /// Takes the next bytes; `onLine` gets each complete line (without LF), `onOverrun` each dropped one.
    void feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
              const std::function<void()>& onOverrun);
    /// True while part of a line has come in.
    bool partial() const { return !line_.empty() || dropping_; }

  private:
    std::string line_;
    bool dropping_ = false;
};

}  // namespace scpi
