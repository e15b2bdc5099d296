// The Win32 window's start, for startup_win32_bench: the simulated board, the board link, the
// window's logic and pll-panel.exe's window (its labels painted, its controls in view made), shown and
// painted once; then exit.
#include <windows.h>

#include "app/win32/win32_panel.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "link/user_notice.h"
#include "startup_win32.h"

namespace {

class NoMessages final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string&, const std::string& = {}) override {}
};

class NoProgramEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int) override {}
};

}  // namespace

int main() {
    boardlink::SimulatedBoard board;
    NoMessages messages;
    NoProgramEnd programEnd;
    boardlink::BoardLink link(board, messages, programEnd);
    win32face::Win32Panel window(GetModuleHandleW(nullptr), link, messages);
    window.show(SW_SHOWNOACTIVATE);
    startupwin32::settleAndEnd();
}
