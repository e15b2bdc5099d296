#pragma once
// Which board a program talks to, made in one place for every face: the simulated board, or the real
// one through the run-time loaded USB library; traced or not. The simulated board traces its packets
// with their decoding, a real board as plain hex bytes (TracingUsbLibrary).
#include <functional>
#include <memory>
#include <ostream>

#include "link/dynamic_usb_library.h"
#include "link/simulated_board.h"
#include "link/tracing_usb_library.h"
#include "link/usb_library.h"
#include "link/user_notice.h"

namespace boardlink {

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

  private:
    std::unique_ptr<SimulatedBoard> ownBoard_;
    SimulatedBoard* simulated_ = nullptr;
    std::unique_ptr<TracingUsbLibrary> real_;
    std::ostream* trace_ = nullptr;
};

}  // namespace boardlink
