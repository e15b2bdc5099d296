#pragma once
// The window's start reads the machine's font configuration (fontconfig's files, a few million
// instructions) for its first font. Nothing in that reading needs the display, so it can go on a
// second core while the application connects to the display.
#include <thread>

namespace app {

/// Starts reading the font configuration on a thread of its own; `wait` (or the end of the object) waits
/// for it. Where the process has no fontconfig (Windows), does nothing. Make one before the
/// QApplication and wait once it is made, before the first font.
class FontConfigReader {
  public:
    FontConfigReader();
    ~FontConfigReader();
    FontConfigReader(const FontConfigReader&) = delete;
    FontConfigReader& operator=(const FontConfigReader&) = delete;

    void wait();

  private:
    std::thread reader_;
};

}  // namespace app
