#pragma once
// Which board a program talks to, made in one place for every face: the simulated board, or a real one
// through the run-time loaded USB library, device 0 or the one of a serial number chosen; traced or not.
// The simulated board traces its packets with their decoding, a real board as plain hex bytes
// (TracingUsbLibrary).
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/board_list.h"
#include "link/dynamic_usb_library.h"
#include "link/simulated_board.h"
#include "link/tracing_usb_library.h"
#include "link/usb_library.h"
#include "link/user_notice.h"

namespace boardlink {

/// The environment variable that chooses a board by serial number where no option does.
inline constexpr const char* kBoardVariable = "PLL_BOARD";

/// The serial number of the board a program talks to: `option` (a face's --board) when given, else
/// PLL_BOARD for a real board; "" (device 0) when neither names one. The simulated board is not chosen
/// by PLL_BOARD, which names a real board: only an option given with it is checked against its serial.
std::string chosenSerial(const std::optional<std::string>& option, bool simulate);

class ChosenBoard {
  public:
    /// `simulate`: the simulated board `simulated` (a caller's, which must outlive this one), or a fresh
    /// one when null. Otherwise the USB library is loaded at its first call; if it cannot be, `messages`
    /// is told once (so `messages` must outlive this one) and the board counts as absent. `trace`: where
    /// every packet and reply is written; null leaves a caller's simulated board tracing as it did.
    ChosenBoard(bool simulate, MessageSink& messages, std::ostream* trace = nullptr,
                SimulatedBoard* simulated = nullptr);
    /// The same, with the loader's report handed to `onLoadFailure` rather than shown as a message: a window
    /// says it once with what follows from it.
    ChosenBoard(bool simulate, std::function<void(const LoadFailure&)> onLoadFailure,
                std::ostream* trace = nullptr, SimulatedBoard* simulated = nullptr);

    /// What the board link calls.
    UsbLibrary& usb();
    /// Where the trace goes from now on (null: nowhere).
    void setTrace(std::ostream* trace);
    /// Where the trace goes now, as last given here.
    std::ostream* trace() const { return trace_; }
    /// The simulated board, or null for the real one.
    SimulatedBoard* simulatedBoard() const { return simulated_; }

    /// The serial number of the board chosen ("" for device 0); the link is made with it.
    const std::string& serial() const { return serial_; }
    void setSerial(std::string serial) { serial_ = std::move(serial); }
    /// The attached boards (listBoards); nullopt when the USB library cannot be loaded. The simulated
    /// board lists itself.
    std::optional<std::vector<AttachedBoard>> boards();

  private:
    std::unique_ptr<SimulatedBoard> ownBoard_;
    SimulatedBoard* simulated_ = nullptr;
    std::unique_ptr<TracingUsbLibrary> real_;
    DynamicUsbLibrary* dynamic_ = nullptr;
    std::ostream* trace_ = nullptr;
    std::string serial_;
};

}  // namespace boardlink
