#pragma once
// Board: one board (the USB library's device 0, or a simulated board) behind the operations layer,
// for Python. Every request runs whole under the board's own lock with the GIL released, so two
// threads never interleave packets and other Python threads run while the library waits. The trace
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
    Board(bool simulate, py::object trace);
    ~Board();

    bool simulated() const { return simulatedBoard_ != nullptr; }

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

    /// Runs `request` on the operations layer under the board's lock with the GIL released, then hands
    /// over the trace lines. `request` must not touch Python objects without taking the GIL. `profile`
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
        raise(exchange(std::forward<Request>(request), profile));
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
    /// The board's lock, taken with the GIL released. Refuses a thread that holds it already (Python code
    /// run while a request waits between profiles, a signal handler, that uses the same board), which
    /// would otherwise wait forever. Queues the request's trace text before the lock is let go.
    class Guard {
      public:
        explicit Guard(Board& board);
        ~Guard();

      private:
        Board& board_;
        py::gil_scoped_release release_;
        std::unique_lock<std::mutex> lock_;
    };

    void makeLink();
    void releaseDevice();
    /// A transfer that failed because the board went away is the board going away part-way, like a
    /// presence check that finds it gone: the link is made afresh, as nothing is wrong with it.
    void checkVanished(Result& result, int profile);
    /// Hands the queued trace texts to the trace, line by line, with the GIL held.
    void deliverTrace();

    std::shared_ptr<boardlink::SimulatedBoard> simulatedBoard_;
    CollectingSink sink_;
    NoProgramEnd programEnd_;
    std::unique_ptr<boardlink::ChosenBoard> chosen_;
    std::unique_ptr<BoardUsb> usb_;
    std::unique_ptr<boardlink::BoardLink> link_;
    std::unique_ptr<ops::Operations> ops_;
    std::atomic<bool> closed_ = false;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};

    py::object trace_;
    std::ostringstream traceText_;  ///< written by the board's library under the board's lock
    std::mutex queueMutex_;
    std::deque<std::string> queued_;  ///< trace texts of requests done, in the order they reached the board
    bool delivering_ = false;         ///< a thread is handing lines over; guarded by the GIL
};

}  // namespace pyface
