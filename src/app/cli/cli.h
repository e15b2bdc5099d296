#pragma once
// pll-ctl: the board from the command line. It translates options into calls of the operations layer
// and outcomes into text, JSON and exit codes; every packet and every refusal comes from below it.
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

#include "link/simulated_board.h"
#include "link/usb_library.h"
#include "link/user_notice.h"

namespace cli {

/// The exit codes, as --help and the README list them.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,        ///< the command line itself is wrong
    kExitRefused = 2,      ///< an input or a file is refused; nothing was sent
    kExitBoardError = 3,   ///< an open, write or read failed, or the board vanished part-way
    kExitBoardAbsent = 4,  ///< no board (or no USB library); nothing was sent
    kExitDifferences = 5,  ///< apply --verify read back registers that differ from the file
    kExitBusy = 6,         ///< another program kept the board busy; nothing was sent
    kExitOutputLost = 7,   ///< the result could not be written to standard output
};

/// What the program needs from its surroundings; the program passes the real ones, tests their own.
struct Environment {
    std::ostream& out;  ///< results: text, or one JSON object with --json
    std::ostream& err;  ///< messages, the --trace lines and progress
    bool errIsTerminal = false;
    /// With --simulate: this board when given (a test's), else a fresh one.
    boardlink::SimulatedBoard* simulatedBoard = nullptr;
    /// What `apply -` reads; null: `-` is refused.
    std::istream* in = nullptr;
};

/// Runs one command line (without the program name) and gives its exit code. Never ends the process.
int run(std::span<const std::string> args, Environment& env);

}  // namespace cli
