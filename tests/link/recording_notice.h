#pragma once
// A message sink and a program end that only remember what they were asked, for tests of anything
// that talks to the board. The real program end never returns; this one does, and sets a flag.
#include <string>
#include <vector>

#include "link/user_notice.h"

namespace boardlink {

/// One message as it would have been shown.
struct RecordedMessage {
    std::string text;
    std::string title;
    bool operator==(const RecordedMessage&) const = default;
};

class RecordingMessageSink final : public MessageSink {
  public:
    void showMessage(const std::string& text, const std::string& title = {}) override {
        messages.push_back({text, title});
    }
    /// The texts alone, in the order they were shown.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
    std::vector<RecordedMessage> messages;
};

class RecordingProgramEnd final : public ProgramEnd {
  public:
    void endProgram(int exitCode) override { exitCodes.push_back(exitCode); }
    /// Every exit code asked for; more than one means something went on after the end.
    std::vector<int> exitCodes;
};

}  // namespace boardlink
