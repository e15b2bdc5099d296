#include "py_board.h"

namespace pyface {

namespace {

std::string vanishedMessage(int sent, int total) {
    return "Плата отключилась во время обмена: отправлено " + std::to_string(sent) + " из " +
           std::to_string(total) + " пакетов.";
}

}  // namespace

void CollectingSink::showMessage(const std::string& text, const std::string& /*title*/) {
    messages_.push_back(text);
}

std::vector<std::string> CollectingSink::take() {
    return std::exchange(messages_, {});
}

Board::Board(std::optional<std::string> serial, bool simulate, py::object trace)
    : serial_(boardlink::chosenSerial(serial, simulate)) {
    if (simulate) simulatedBoard_ = std::make_shared<boardlink::SimulatedBoard>();
    makeLink();
    setTrace(std::move(trace));
}

Board::~Board() {
    // The object goes when Python lets go of it, with no request running (each holds a reference).
    py::gil_scoped_release release;
    const std::unique_lock<std::mutex> turn =
        simulatedBoard_ ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(usbLibraryTurn());
    releaseDevice();
}

boardlink::UsbLibrary& Board::library() {
    return usb_ ? static_cast<boardlink::UsbLibrary&>(*usb_) : chosen_->usb();
}

void Board::makeLink() {
    // The simulated board lives as long as the Board; the library is loaded afresh on every reopen, so a
    // library installed since the last attempt is found.
    std::ostream* trace = chosen_ ? chosen_->trace() : nullptr;
    usb_.reset();
    chosen_.reset();
    chosen_ = std::make_unique<boardlink::ChosenBoard>(simulatedBoard_ != nullptr, sink_, trace,
                                                       simulatedBoard_.get());
    // The simulated board knows its one open connection itself; a loaded library's handles are recorded
    // on the way, so that each is closed once whatever the link was doing when it stopped.
    if (!simulatedBoard_) usb_ = std::make_unique<BoardUsb>(chosen_->usb());
    link_ = std::make_unique<boardlink::BoardLink>(library(), sink_, programEnd_, serial_);
    ops_ = std::make_unique<ops::Operations>(*link_, sink_);
}

void Board::releaseDevice() {
    if (!link_) return;
    if (ops_->inBatch()) ops_->endBatch();
    // Every request closes what it opened; what a failed transfer left open is closed here, once.
    if (!simulatedBoard_) {
        usb_->closeOpenHandles();
    } else if (const boardlink::UsbHandle open = simulatedBoard_->openHandle(); open != 0) {
        library().Close(open);
    }
}

void Board::checkVanished(Result& result, int profile) {
    if (result.outcome.status != ops::Status::BoardError || !link_->ended() || boardAttached(library()))
        return;
    const ops::Outcome& o = result.outcome;
    result.failure = Failure::Vanished;
    result.failureMessage = profile >= 0 && o.total > 1 ? ops::droppedWriteMessage(o.sent, o.total, profile)
                                                        : vanishedMessage(o.sent, o.total);
    releaseDevice();
    makeLink();
}

void Board::raise(const Result& result, const py::dict& extra) {
    if (result.failure)
        raiseFailure(*result.failure, result.failureMessage, result.outcome.sent, result.outcome.total,
                     extra);
    raiseFor(result.outcome, result.messages, extra);
}

void Board::reopen() {
    Guard guard(*this);
    releaseDevice();
    makeLink();
    closed_ = false;
}

void Board::close() {
    Guard guard(*this);
    if (closed_) return;
    releaseDevice();
    closed_ = true;
}

bool Board::attached() {
    Guard guard(*this);
    return boardAttached(library());
}

std::optional<std::string> Board::serial() {
    if (!serial_.empty()) return serial_;
    if (simulatedBoard_) return simulatedBoard_->serial();
    Guard guard(*this);
    if (!boardAttached(library())) return std::nullopt;
    return boardlink::productString(library(), 0, boardlink::kSerialNumberOption);
}

void Board::setTrace(py::object trace) {
    if (trace.is_none() || (py::isinstance<py::bool_>(trace) && !trace.cast<bool>())) {
        trace = py::none();
    } else if (py::isinstance<py::bool_>(trace)) {
        trace = py::module_::import("sys").attr("stderr");
    } else if (!PyCallable_Check(trace.ptr()) && !py::hasattr(trace, "write")) {
        throw py::type_error(
            "trace must be None, True, a callable taking one line, or an object with write()");
    }
    {
        Guard guard(*this);
        // Swapped under the board's lock, so a request in another thread writes its lines to one place.
        chosen_->setTrace(trace.is_none() ? nullptr : &traceText_);
    }
    trace_ = std::move(trace);
}

int Board::traverse(visitproc visit, void* arg) {
    Py_VISIT(trace_.ptr());
    return 0;
}

void Board::clearTrace() {
    trace_ = py::none();
}

Board::Guard::Guard(Board& board) : board_(board), lock_(board.mutex_, std::defer_lock) {
    if (board_.owner_.load() == std::this_thread::get_id())
        throw py::value_error("a request of this board is already running in this thread");
    if (!board_.simulatedBoard_ || !lock_.try_lock()) {
        release_.emplace();
        if (!lock_.owns_lock()) lock_.lock();
        if (!board_.simulatedBoard_) library_ = std::unique_lock<std::mutex>(usbLibraryTurn());
    }
    board_.owner_.store(std::this_thread::get_id());
}

Board::Guard::~Guard() {
    if (board_.chosen_->trace() && board_.traceText_.tellp() > 0) {
        const std::lock_guard<std::mutex> queue(board_.queueMutex_);
        board_.queued_.push_back(board_.traceText_.str());
        board_.traceText_.str({});
        board_.anyQueued_ = true;
    }
    board_.owner_.store(std::thread::id{});
}

void Board::deliverTrace() {
    // One thread hands lines over at a time, so they come out in the order the requests reached the
    // board; a thread that finds another at it leaves its own lines to that one. This includes a trace
    // that uses its own board: its request's lines follow the ones being handed over.
    if (delivering_ || !anyQueued_) return;
    delivering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{delivering_};
    for (;;) {
        std::string text;
        {
            const std::lock_guard<std::mutex> queue(queueMutex_);
            if (queued_.empty()) return;
            text = std::move(queued_.front());
            queued_.pop_front();
            anyQueued_ = !queued_.empty();
        }
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(begin, end - begin);
            begin = end + 1;
            // Read again for every line: the trace may have set another one.
            const py::object trace = trace_;
            if (trace.is_none()) continue;
            try {
                if (PyCallable_Check(trace.ptr()))
                    trace(line);
                else
                    trace.attr("write")(line + "\n");
            } catch (py::error_already_set& e) {
                // The request went out whatever its trace does: an error of the trace is reported as a
                // logging handler's is, and the lines after it still go to the trace. Ctrl-C and exits
                // are not the trace's errors and go on up.
                if (!e.matches(PyExc_Exception)) throw;
                e.restore();
                PyErr_WriteUnraisable(trace.ptr());
            }
        }
    }
}

}  // namespace pyface
