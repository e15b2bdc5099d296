#include "py_board.h"

#include "link/dynamic_usb_library.h"

namespace pyface {

namespace {

constexpr const char* kMsgClosed = "Плата закрыта: вызовите reopen(), чтобы снова работать с ней.";

}  // namespace

void CollectingSink::showMessage(const std::string& text, const std::string& /*title*/) {
    messages_.push_back(text);
}

std::vector<std::string> CollectingSink::take() {
    return std::exchange(messages_, {});
}

Board::Board(bool simulate, py::object trace) : simulated_(simulate) {
    if (simulate) {
        auto board = std::make_unique<boardlink::SimulatedBoard>();
        simulatedBoard_ = board.get();
        usb_ = std::move(board);
    }
    makeLink();
    setTrace(std::move(trace));
}

Board::~Board() {
    // The object goes when Python lets go of it, with no request running (each holds a reference).
    releaseDevice();
}

void Board::makeLink() {
    if (!simulated_) {
        // A fresh loader on every reopen, so a library installed since the last attempt is found.
        usb_.reset();
        usb_ = std::make_unique<boardlink::DynamicUsbLibrary>(
            boardlink::defaultUsbLibraryName(), [this](const boardlink::LoadFailure& failure) {
                sink_.showMessage(boardlink::loadFailureMessage(failure), {});
            });
    }
    link_ = std::make_unique<boardlink::BoardLink>(*usb_, sink_, programEnd_);
    ops_ = std::make_unique<ops::Operations>(*link_, sink_);
}

void Board::releaseDevice() {
    if (!link_) return;
    if (ops_->inBatch()) ops_->endBatch();
    // A link ended by a failed transfer makes no call any more, and its handle may still be open: here
    // the process goes on, so it is closed on the link's behalf. SI_Close of a handle that is not open
    // changes nothing.
    if (link_->ended())
        usb_->Close(link_->DeviceHandle);
    else
        link_->Unload();
}

ops::Outcome Board::closedOutcome() {
    return {ops::Status::BoardError, kMsgClosed, 0, 0};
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

void Board::setTrace(py::object trace) {
    if (trace.is_none() || (py::isinstance<py::bool_>(trace) && !trace.cast<bool>())) {
        trace = py::none();
    } else if (py::isinstance<py::bool_>(trace)) {
        trace = py::module_::import("sys").attr("stderr");
    } else if (!PyCallable_Check(trace.ptr()) && !py::hasattr(trace, "write")) {
        throw py::type_error(
            "trace must be None, True, a callable taking one line, or an object with write()");
    }
    if (!trace.is_none() && !simulated_)
        throw py::value_error("only the simulated board traces its packets (Board(simulate=True))");
    {
        Guard guard(*this);
        // Swapped under the board's lock, so a request in another thread writes its lines to one place.
        if (simulatedBoard_) simulatedBoard_->setTrace(trace.is_none() ? nullptr : &traceText_);
    }
    trace_ = std::move(trace);
}

Board::Guard::Guard(Board& board) : board_(board), lock_(board.mutex_, std::defer_lock) {
    if (board_.owner_.load() == std::this_thread::get_id())
        throw py::value_error("the board cannot be used from inside its own trace");
    lock_.lock();
    board_.owner_.store(std::this_thread::get_id());
}

Board::Guard::~Guard() {
    board_.owner_.store(std::thread::id{});
    // The simulated board keeps a record of every call for its tests; nobody reads it here, so a
    // long bench run does not grow it without end.
    if (board_.simulatedBoard_) board_.simulatedBoard_->clearCalls();
}

void Board::Guard::deliverTrace() {
    std::string text = board_.traceText_.str();
    if (text.empty()) return;
    board_.traceText_.str({});
    py::gil_scoped_acquire acquire;
    // Held here: a trace that lets the GIL go (a file's write) may meet another thread setting a new one.
    const py::object trace = board_.trace_;
    if (trace.is_none()) return;
    const bool callable = PyCallable_Check(trace.ptr());
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        if (callable)
            trace(line);
        else
            trace.attr("write")(line + "\n");
        begin = end + 1;
    }
}

}  // namespace pyface
