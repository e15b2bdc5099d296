#pragma once
// For a script that drives the window from outside (the screenshots): a file in which the window says
// how many of the user's inputs it has taken, each time it has finished with them. A script that has
// sent N clicks and key presses waits until the file says N, instead of guessing a pause.
#include <optional>
#include <string>

namespace panel {

/// The environment variable that names the file; unset, the window writes nothing.
inline constexpr const char* kSettledFileVariable = "PLL_PANEL_SETTLED";

class SettledMarker {
  public:
    /// The marker of the file named by PLL_PANEL_SETTLED; none when it is unset or empty.
    static std::optional<SettledMarker> fromEnvironment();
    explicit SettledMarker(std::string path) : path_(std::move(path)) {}

    /// A mouse button or a key was let go: one input taken (each click or key press ends in one).
    void inputTaken() { ++inputs_; }
    /// The face's event loop has nothing left waiting, drawing included. While a request is at the
    /// board (`pressRunning`) its results are still to come, so the window has not settled; otherwise
    /// the count is written, once for each count.
    void idle(bool pressRunning);
    int inputs() const { return inputs_; }

  private:
    std::string path_;
    int inputs_ = 0;
    int written_ = -1;
};

}  // namespace panel
