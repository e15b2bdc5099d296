// What a benchmark gives the board link in place of message boxes and the program's end: nobody reads
// the messages, so a count is enough (and keeps the heap still); a fatal USB error would end the
// program and spoil the measurement, so it is remembered instead.
#pragma once

#include <string>

#include "link/board_link.h"

namespace benchsinks {

class CountedMessages final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string&, const std::string& = {}) override { ++count; }
    int count = 0;
};

class NotedProgramEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int) override { ended = true; }
    bool ended = false;
};

}  // namespace benchsinks
