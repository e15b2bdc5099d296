#pragma once
// stderr with a progress line at its foot (on a terminal): whatever else is written there, a message or
// a trace line, first wipes the progress line, so the two are never glued together.
#include <ostream>
#include <streambuf>
#include <string>

namespace cli {

class ProgressLine {
  public:
    ProgressLine(std::ostream& err, bool terminal);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Where messages and trace lines go: the error stream, the progress line wiped first.
    std::ostream& stream() { return stream_; }
    bool terminal() const { return terminal_; }
    /// Replaces the progress line with `text` (on a terminal only).
    void show(const std::string& text);
    /// Ends a progress line that is still shown with a line break, so it stays on the screen.
    void finish();

  private:
    class Buffer final : public std::streambuf {
      public:
        explicit Buffer(ProgressLine& owner) : owner_(owner) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

      private:
        ProgressLine& owner_;
    };
    void wipe();

    std::ostream& err_;
    bool terminal_;
    std::size_t shownWidth_ = 0;
    bool shown_ = false;
    Buffer buffer_{*this};
    std::ostream stream_{&buffer_};
};

}  // namespace cli
