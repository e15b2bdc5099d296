/*
 * Carries out SCPI program messages against a shared board and shared settings. Board::request
 * builds a fresh BoardLink and Operations for each request and closes the device when the link has
 * ended. A Session sends each line through a Message, which parses its units, queues answers and
 * board steps, computes one press from all settings at the end, runs the steps in order, and
 * copies its pending settings into the Instrument only when every board request succeeded. Errors
 * go into the session's bounded queue and set bits in its standard event status register.
 * LineInput cuts a byte stream into bounded lines.
 */
#include "app/scpi/scpi_session.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/scpi/scpi_message.h"
#include "link/board_link.h"
#include "link/board_list.h"
#include "ops/messages.h"
#include "ops/request.h"

namespace scpi {
namespace {

/// The board's messages are the outcome's; a request here shows nothing on its own.
class QuietMessages final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string&, const std::string& = {}) override {}
};

/// A failed transfer ends the link, not the server: the request reports BoardError.
class LinkEnd final : public boardlink::ProgramEnd {
  public:
    // Doing nothing here keeps a failed transfer from ending the program; the request reports the
    // failure through its outcome instead.
    void endProgram(int) override {}
};

/// The standard event status bit an error sets (IEEE 488.2 11.5.1).
std::uint8_t eventBit(int code) {
    // Examples: -113 gives 0x20, -222 gives 0x10, -350 gives 0x08 and -410 gives 0x04; codes
    // outside -100..-499 set no bit.
    if (code <= -100 && code > -200) return 0x20;  // command error
    if (code <= -200 && code > -300) return 0x10;  // execution error
    if (code <= -300 && code > -400) return 0x08;  // device-dependent error
    if (code <= -400 && code > -500) return 0x04;  // query error
    return 0;
}

}  // namespace

ops::Outcome Board::request(const std::function<ops::Outcome(ops::Operations&)>& call) {
    QuietMessages messages;
    LinkEnd end;
    boardlink::BoardLink link(usb_, messages, end, serial_);
    ops::Operations operations(link, messages);
    const ops::Outcome outcome = call(operations);
    // A failed transfer leaves the link ended with its device open; the next request opens afresh.
    if (link.ended()) usb_.Close(link.DeviceHandle);
    return outcome;
}

std::string Board::serial() {
    std::string raw = serial_;
    if (raw.empty()) {
        const std::vector<boardlink::AttachedBoard> boards = boardlink::listBoards(usb_);
        if (!boards.empty()) raw = boards.front().serial;
    }
    std::string serial;
    // Control characters and space fail c > ' ', and on a signed char bytes from 0x80 up are
    // negative and fail too: "AB,12 3" becomes "AB123".
    for (char c : raw) {
        // *IDN? fields are ASCII and hold no comma or semicolon.
        if (c > ' ' && c < 0x7F && c != ',' && c != ';') serial += c;
    }
    return serial;
}

bool Board::present() {
    const std::vector<boardlink::AttachedBoard> boards = boardlink::listBoards(usb_);
    if (serial_.empty()) return !boards.empty();
    return std::any_of(boards.begin(), boards.end(),
                       [this](const boardlink::AttachedBoard& b) { return b.serial == serial_; });
}

Settings Settings::initial() {
    Settings s;
    for (const ops::InputKey& key : ops::inputKeys()) s.inputs[std::string(key.key)] = ops::defaultText(key);
    return s;
}

// Pairs follow the order of inputKeys, not the map's order, and keys missing from inputs are
// skipped.
std::vector<std::pair<std::string, std::string>> Settings::given() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ops::InputKey& key : ops::inputKeys()) {
        const auto it = inputs.find(key.key);
        if (it != inputs.end()) out.emplace_back(it->first, it->second);
    }
    return out;
}

Session::Session(Instrument& instrument, std::string name)
    : instrument_(instrument), name_(std::move(name)) {}

std::optional<std::string> Session::message(std::string_view line) {
    Message message(*this);
    return message.run(line);
}

void Session::error(int code, std::string detail) {
    // The status bit is set even when the entry itself is lost to overflow.
    esr |= eventBit(code);
    if (queue_.size() >= kQueueSize) {
        // With 16 errors queued, a 17th overwrites the last entry with kQueueOverflow, leaving 15
        // originals and the overflow; later errors keep overwriting that same entry.
        queue_.back() = {kQueueOverflow, {}};
        return;
    }
    queue_.push_back({code, std::move(detail)});
}

std::optional<QueuedError> Session::popError() {
    if (queue_.empty()) return std::nullopt;
    QueuedError e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

void Session::clear() {
    queue_.clear();
    esr = 0;
}

void Session::answerDropped() {
    error(kQueryInterrupted, "ответ не прочитан");
}

void Session::lineDropped() {
    error(kInputBufferOverrun, "строка длиннее " + std::to_string(LineInput::kMaxLine) + " байт");
}

std::uint8_t Session::statusByte() const {
    // Example: esr 0x20, ese 0x20, sre 0x20 and an empty queue give 0x20, and since 0x20 & sre is
    // set the result is 0x60.
    std::uint8_t stb = (queue_.empty() ? 0 : 0x04) | ((esr & ese) ? 0x20 : 0);
    if (stb & sre) stb |= 0x40;
    return stb;
}

void LineInput::feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
                     const std::function<void()>& onOverrun) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        // Slow path: a line that spans reads gathers in line_. With the 65,536 limit, 40,000 bytes
        // followed by 30,000 ending in LF exceed it, so onOverrun fires once and the bytes up to
        // that LF are skipped.
        if (!dropping_ && line_.empty() && lf != std::string_view::npos && piece.size() <= kMaxLine) {
            // A whole line in one piece, as a client's message mostly comes: no copy.
            bytes.remove_prefix(lf + 1);
            onLine(piece);
            continue;
        }
        if (!dropping_) {
            if (line_.size() + piece.size() > kMaxLine) {
                line_.clear();
                // Releases the memory held by the rejected partial line.
                line_.shrink_to_fit();
                dropping_ = true;
                onOverrun();
            } else {
                line_.append(piece);
            }
        }
        if (lf == std::string_view::npos) return;
        bytes.remove_prefix(lf + 1);
        if (!dropping_) {
            onLine(line_);
            line_.clear();
        }
        // An LF always ends a dropped line, so the bytes after it start a fresh one.
        dropping_ = false;
    }
}

Message::Message(Session& session) : session_(session) {}

Settings& Message::pending() {
    // The shared settings are copied on the first change, so a failed message leaves the
    // instrument's settings untouched.
    if (!pending_) pending_ = session_.instrument_.settings;
    return *pending_;
}

void Message::fail(int code, std::string detail) {
    failed_ = true;
    session_.error(code, std::move(detail));
}

void Message::changed() {
    // The board write is later placed at this position, so steps queued before the last change run
    // before the write and later ones run after it.
    writeAt_ = steps_.size();
}

void Message::answer(std::string text) {
    steps_.push_back([text = std::move(text)](Message&) { return text; });
}

void Message::later(Step step) {
    steps_.push_back(std::move(step));
}

bool Message::done(const ops::Outcome& outcome) {
    if (outcome.ok()) return true;
    // Any failure also stops later board steps and blocks the settings from being committed in
    // run.
    boardUsable_ = false;
    int code = kHardwareError;
    switch (outcome.status) {
        case ops::Status::Done:
            return true;
        case ops::Status::Refused:
            code = kDataOutOfRange;
            break;
        case ops::Status::BoardAbsent:
            code = kHardwareMissing;
            break;
        case ops::Status::Dropped:
        case ops::Status::BoardError:
            code = kHardwareError;
            break;
        case ops::Status::Busy:
            code = kExecutionError;
            break;
    }
    std::string detail = outcome.message;
    if (outcome.status == ops::Status::BoardError)
        detail += " " + ops::messages::packetsSent(outcome.sent, outcome.total);
    session_.error(code, detail);
    if (session_.instrument_.log) {
        session_.instrument_.log(session_.name_ + ": " + std::to_string(code) + " " +
                                 std::string(errorText(code)) + ": " + detail);
    }
    return false;
}

void Message::unit(std::string_view text) {
    const ParsedUnit parsed = parseUnit(text);
    if (!parsed.unit) {
        header_.clear();
        fail(parsed.code, parsed.detail + ": " + ops::excerpt(text));
        return;
    }
    header_.clear();
    for (const std::string& node : parsed.unit->nodes) header_ += (header_.empty() ? "" : ":") + node;
    if (parsed.unit->common) header_ = "*" + header_;
    if (parsed.unit->query) header_ += '?';
    dispatch(*this, *parsed.unit, session_.path_);
}

// The header path starts empty on every line. A single failed unit makes the whole message send
// nothing and answer nothing.
std::optional<std::string> Message::run(std::string_view line) {
    session_.path_.clear();
    for (std::string_view text : splitUnits(line)) unit(text);
    if (failed_) return std::nullopt;
    if (writeAt_) {
        // The press is computed from every setting of the message at once; its refusal sends nothing.
        ops::Press press = ops::computePress(pending().given());
        if (!press.ok()) {
            header_.clear();
            fail(kDataOutOfRange, press.error);
            return std::nullopt;
        }
        // The write step checks boardUsable when it runs, so a board step that failed earlier in
        // the same message skips the write.
        steps_.insert(
            steps_.begin() + static_cast<std::ptrdiff_t>(*writeAt_),
            [plan = std::move(press.plan)](Message& m) -> std::optional<std::string> {
                if (m.boardUsable())
                    m.done(m.board().request([&](ops::Operations& o) { return o.writeData(plan); }));
                return std::nullopt;
            });
    }
    std::string answers;
    bool answered = false;
    for (Step& step : steps_) {
        if (std::optional<std::string> a = step(*this)) {
            // Answers are joined with ';', so the answers "1" and "2" become "1;2".
            answers += (answered ? ";" : "") + *a;
            answered = true;
        }
    }
    // A message whose board requests failed leaves the settings as they were: the board did not get them.
    if (boardUsable_ && pending_) session_.instrument_.settings = std::move(*pending_);
    if (!answered) return std::nullopt;
    return answers;
}

}  // namespace scpi
