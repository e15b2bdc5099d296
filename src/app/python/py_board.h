#pragma once
// Board: one board (the USB library's device 0, or a simulated board) behind the operations layer,
// for Python. Every request runs whole under the board's own lock, so two threads never interleave
// packets; a real board's request runs with the GIL released, so other Python threads go on while the
// library waits (see Guard for the simulated board's). The trace
// lines of a request are handed over after the lock is let go, in the order the requests reached the
// board, so a trace may be slow, may wait for another thread's request or may use the board itself.
#include <pybind11/pybind11.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_usb.h"
#include "link/board_choice.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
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
    /// `serial`: the board's serial number; none given: PLL_BOARD for a real board, else device 0.
    Board(std::optional<std::string> serial, bool simulate, py::object trace);
    ~Board();

    bool simulated() const { return simulatedBoard_ != nullptr; }
    /// The serial number chosen ("" for device 0).
    const std::string& chosenSerial() const { return serial_; }
    /// Which board this is: the serial number chosen, the simulated board's, or device 0's as the library
    /// answers it now (nullopt while no board is attached).
    std::optional<std::string> serial();

    /// Where the TX/RX lines go: None, a callable taking one line, or an object with write().
    py::object trace() const { return trace_; }
    void setTrace(py::object trace);
    /// The garbage collector's view of the Python objects the board holds: a trace that refers back to
    /// the board's owner makes a cycle only the collector can free.
    int traverse(visitproc visit, void* arg);
    void clearTrace();

    /// What a request ended with: the outcome and the messages it showed, or one of the module's own
    /// failures (the board closed, failed, or gone part-way).
    struct Result {
        ops::Outcome outcome;
        std::vector<std::string> messages;
        std::optional<Failure> failure;
        std::string failureMessage;
    };

    /// Runs `request` on the operations layer under the board's lock (see Guard), then hands over the
    /// trace lines. `request` must take the GIL before it touches Python objects (it may hold it already,
    /// which pybind11's gil_scoped_acquire allows for). `profile`
    /// is the profile the request writes (-1: none), for the message when the board goes away part-way.
    template <class Request>
    Result exchange(Request&& request, int profile = -1) {
        Result result;
        {
            Guard guard(*this);
            if (closed_) {
                result.failure = Failure::Closed;
                result.failureMessage = kMsgClosed;
            } else if (link_->ended()) {
                result.failure = Failure::Failed;
                result.failureMessage = kMsgFailed;
            } else {
                result.outcome = request(*ops_);
                result.messages = sink_.take();
                checkVanished(result, profile);
            }
        }
        deliverTrace();
        return result;
    }

    /// exchange(), raising for anything other than Done.
    template <class Request>
    void run(Request&& request, int profile = -1) {
        const Result result = exchange(std::forward<Request>(request), profile);
        if (result.failure || !result.outcome.ok()) raise(result);
    }

    /// Raises the exception of a result that is not Done, with `extra` attributes (see raiseFor).
    static void raise(const Result& result, const py::dict& extra = {});

    /// A new link on the same board: after BoardError, or after close().
    void reopen();
    /// Releases the device; requests then raise BoardClosed until reopen().
    void close();
    bool closed() const { return closed_; }
    /// The presence check, without opening the device.
    bool attached();

    static constexpr const char* kMsgClosed = "Плата закрыта: вызовите reopen(), чтобы снова работать с ней.";
    static constexpr const char* kMsgFailed =
        "После ошибки обмена с платой запросы не отправляются: переподключите плату или выключите и "
        "включите её питание, затем вызовите reopen().";

  private:
    /// The board's lock, and for a real board the USB library's turn, which every Board of the process
    /// shares: the library is one per process and nothing says it may be called from two threads at once.
    /// Both are waited for with the GIL released, and a real board's request runs without it. The
    /// simulated board answers in-process within microseconds: handing the GIL over and taking it back
    /// would cost more than its whole request, so its request keeps the GIL unless another thread holds
    /// the board. Refuses a thread that holds the board already (Python code run while a request waits
    /// between profiles, a signal handler, that uses the same board), which would otherwise wait forever.
    /// Queues the request's trace text before the locks are let go.
    class Guard {
      public:
        explicit Guard(Board& board);
        ~Guard();

      private:
        Board& board_;
        std::optional<py::gil_scoped_release> release_;
        std::unique_lock<std::mutex> lock_;
        std::unique_lock<std::mutex> library_;
    };

    void makeLink();
    /// The library the link calls.
    boardlink::UsbLibrary& library();
    void releaseDevice();
    /// A transfer that failed because the board went away is the board going away part-way, like a
    /// presence check that finds it gone: the link is made afresh, as nothing is wrong with it.
    void checkVanished(Result& result, int profile);
    /// Hands the queued trace texts to the trace, line by line, with the GIL held.
    void deliverTrace();

    std::shared_ptr<boardlink::SimulatedBoard> simulatedBoard_;
    std::string serial_;
    CollectingSink sink_;
    NoProgramEnd programEnd_;
    std::unique_ptr<boardlink::ChosenBoard> chosen_;
    std::unique_ptr<BoardUsb> usb_;  ///< a loaded library's calls, with a record of open handles
    std::unique_ptr<boardlink::BoardLink> link_;
    std::unique_ptr<ops::Operations> ops_;
    std::atomic<bool> closed_ = false;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};

    py::object trace_;
    std::ostringstream traceText_;  ///< written by the board's library under the board's lock
    std::mutex queueMutex_;
    std::atomic<bool> anyQueued_ = false;  ///< queued_ is not empty: a request without trace skips the queue
    std::deque<std::string> queued_;  ///< trace texts of requests done, in the order they reached the board
    bool delivering_ = false;         ///< a thread is handing lines over; guarded by the GIL
};

}  // namespace pyface
