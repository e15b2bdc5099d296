#pragma once
// One program message being carried out, in two passes. The first takes every unit apart and through the
// command table: settings change a copy of the instrument's, queries of settings answer at once, and board
// requests and the other queries become steps. Only when no unit was refused does the second pass run the
// steps in order, with the message's one write where its last setting stood.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scpi/scpi_parser.h"
#include "app/scpi/scpi_session.h"

namespace scpi {

class Message {
  public:
    explicit Message(Session& session);

    /// Carries out the whole message; the answer line, or nullopt.
    std::optional<std::string> run(std::string_view line);

    // --- first pass ---
    /// Refuses the unit being read: the message sends nothing and answers nothing.
    void fail(int code, std::string detail = {});
    bool failed() const { return failed_; }
    /// The settings as this message leaves them so far: the instrument's, copied when first asked for, so
    /// a message that touches none (*IDN?) copies nothing.
    Settings& pending();
    /// A setting changed: the message ends with one write of all of them.
    void changed();
    /// A query answered now, from the settings as they stand at this unit.
    void answer(std::string text);
    /// A step of the second pass; a query's step gives its answer.
    using Step = std::function<std::optional<std::string>(Message&)>;
    void later(Step step);
    /// The header as the unit typed it ("FREQ"), for messages.
    const std::string& header() const { return header_; }

    // --- second pass ---
    Session& session() { return session_; }
    Board& board() { return session_.instrument_.board; }
    /// Whether board requests may still run: false once one failed in this message.
    bool boardUsable() const { return boardUsable_; }
    /// Reports a board request's outcome: true when it was done; otherwise queues its error and logs it.
    bool done(const ops::Outcome& outcome);

  private:
    void unit(std::string_view text);

    Session& session_;
    std::optional<Settings> pending_;
    std::vector<Step> steps_;
    std::optional<std::size_t> writeAt_;
    std::string header_;
    bool failed_ = false;
    bool boardUsable_ = true;
};

/// Finds the command of a unit by the header path rule and runs its first pass; an unknown header is -113.
void dispatch(Message& message, const Unit& unit, std::vector<std::string>& path);

}  // namespace scpi
