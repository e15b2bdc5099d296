/*
 * Builds the USB library a link talks through: a simulated board (the caller's, or one owned
 * here), or a run-time loaded real library wrapped in a hex-tracing layer. The constructor fixes
 * that choice, and usb(), setTrace() and boards() dispatch on whichever pointer it set.
 */
#include "link/board_choice.h"

#include <cstdlib>
#include <utility>

#include "link/dynamic_usb_library.h"
#include "link/link_messages.h"

namespace boardlink {

// The lambda keeps `messages` by reference, so each load failure reaches it only while it outlives
// this object.
ChosenBoard::ChosenBoard(bool simulate, MessageSink& messages, std::ostream* trace, SimulatedBoard* simulated)
    : ChosenBoard(
          simulate,
          [&messages](const LoadFailure& failure) { messages.showMessage(loadFailureMessage(failure)); },
          trace, simulated) {}

ChosenBoard::ChosenBoard(bool simulate, std::function<void(const LoadFailure&)> onLoadFailure,
                         std::ostream* trace, SimulatedBoard* simulated) {
    if (simulate) {
        if (!simulated) {
            // ownBoard_ keeps the fresh board alive; simulated_ then points into it.
            ownBoard_ = std::make_unique<SimulatedBoard>();
            simulated = ownBoard_.get();
        }
        simulated_ = simulated;
    } else {
        auto dynamic = std::make_shared<DynamicUsbLibrary>(defaultUsbLibraryName(), std::move(onLoadFailure));
        // A raw view kept only to ask loaded(); the tracing wrapper shares ownership.
        dynamic_ = dynamic.get();
        real_ = std::make_unique<TracingUsbLibrary>(std::move(dynamic));
    }
    // A null trace is skipped so a caller's simulated board keeps tracing as it did.
    if (trace) setTrace(trace);
}

std::string chosenSerial(const std::optional<std::string>& option, bool simulate) {
    if (option) return *option;
    if (simulate) return {};
    const char* variable = std::getenv(kBoardVariable);
    return variable ? variable : "";
}

std::optional<std::vector<AttachedBoard>> ChosenBoard::boards() {
    // An unloadable library gives nullopt, not an empty list, so callers can tell the two apart.
    if (dynamic_ && !dynamic_->loaded()) return std::nullopt;
    return listBoards(usb());
}

UsbLibrary& ChosenBoard::usb() {
    if (simulated_) return *simulated_;
    return *real_;
}

void ChosenBoard::setTrace(std::ostream* trace) {
    trace_ = trace;
    if (simulated_)
        simulated_->setTrace(trace);
    else
        real_->setTrace(trace);
}

}  // namespace boardlink
