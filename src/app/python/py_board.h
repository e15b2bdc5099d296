#pragma once
// Board: one board (the USB library's device 0, or a simulated board) behind the operations layer,
// for Python. Every request runs whole under the board's own lock with the GIL released, so two
// threads never interleave packets and other Python threads run while the library waits.
#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/board_link.h"
#include "link/simulated_board.h"
#include "link/usb_library.h"
#include "ops/operations.h"
#include "py_errors.h"

namespace pyface {

namespace py = pybind11;

/// The link's messages, kept for the exception instead of shown in a box.
class CollectingSink final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string& text, const std::string& title) override;
    std::vector<std::string> take();

  private:
    std::vector<std::string> messages_;
};

/// A fatal USB error ends nothing here: the link has already marked itself ended, and the request's
/// outcome says BoardError, which the module raises.
class NoProgramEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int) override {}
};

class Board {
  public:
    Board(bool simulate, py::object trace);
    ~Board();

    bool simulated() const { return simulated_; }

    /// Where the TX/RX lines go: None, a callable taking one line, or an object with write().
    py::object trace() const { return trace_; }
    void setTrace(py::object trace);

    /// What a request ended with, and the messages it showed on the way.
    struct Result {
        ops::Outcome outcome;
        std::vector<std::string> messages;
    };

    /// Runs `request` on the operations layer under the board's lock with the GIL released and hands
    /// the trace lines it produced to the trace. `request` must not touch Python objects.
    template <class Request>
    Result exchange(Request&& request) {
        Result result;
        Guard guard(*this);
        result.outcome = closed_ ? closedOutcome() : request(*ops_);
        result.messages = sink_.take();
        guard.deliverTrace();
        return result;
    }

    /// exchange(), raising for any outcome other than Done.
    template <class Request>
    void run(Request&& request) {
        const Result r = exchange(std::forward<Request>(request));
        raiseFor(r.outcome, r.messages);
    }

    /// A new link on the same board: after BoardError, or after close().
    void reopen();
    /// Releases the device (SI_Close on the handle the link last used); requests then raise BoardError
    /// until reopen().
    void close();
    bool closed() const { return closed_; }

  private:
    /// The board's lock, taken with the GIL released; the trace is handed over before it is let go,
    /// so lines of two presses come out in the order the presses went to the board. Refuses a thread
    /// that holds it already (a trace that uses its own board), which would otherwise wait forever.
    class Guard {
      public:
        explicit Guard(Board& board);
        ~Guard();
        void deliverTrace();

      private:
        Board& board_;
        py::gil_scoped_release release_;
        std::unique_lock<std::mutex> lock_;
    };

    static ops::Outcome closedOutcome();
    void makeLink();
    void releaseDevice();

    bool simulated_;
    std::unique_ptr<boardlink::UsbLibrary> usb_;
    boardlink::SimulatedBoard* simulatedBoard_ = nullptr;
    CollectingSink sink_;
    NoProgramEnd programEnd_;
    std::unique_ptr<boardlink::BoardLink> link_;
    std::unique_ptr<ops::Operations> ops_;
    std::atomic<bool> closed_ = false;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    py::object trace_;
    std::ostringstream traceText_;
};

}  // namespace pyface
