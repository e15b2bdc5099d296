#pragma once
// The message sink and program end of the targets that drive a healthy simulated board: messages
// are kept for the target to check, and an end of the program is itself a broken invariant.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "link/user_notice.h"

namespace fuzz {

class CountingSink final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class NoEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int code) override {
        FUZZ_CHECK(false, "the program was ended with code " + std::to_string(code) + " by a healthy board");
    }
};

}  // namespace fuzz
