#pragma once
// One board, one request at a time, across processes: the window, pll-ctl and the Python module each
// take this lock around a request (or a whole batch) on the USB library, so two programs never interleave
// their packets on one board. Each board has a lock of its own, named after its serial number, so
// programs on two boards never wait for each other. Linux: an advisory flock() on a file in the user's
// runtime folder; Windows: a named mutex.
#include <chrono>
#include <mutex>
#include <string>

namespace boardlink {

class BoardLock {
  public:
    /// How long a request waits for another process's request to end before it gives up.
    static constexpr std::chrono::milliseconds kDefaultWait{2000};

    /// `name` is the lock file (Linux) or the mutex name (Windows); empty for the default, which
    /// defaultName() gives.
    explicit BoardLock(std::chrono::milliseconds wait = kDefaultWait, std::string name = {});
    ~BoardLock();
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

    enum class Taken { Yes, Busy, Failed };
    /// Takes the lock, waiting up to the wait while another process (or another thread of this one)
    /// holds it. Failed: the lock itself could not be made (failure() says why). Not recursive.
    Taken acquire();
    /// Lets the lock go; only the thread that took it calls this.
    void release();
    /// Why the last acquire() failed: the lock's name and the system's reason.
    const std::string& failure() const { return failure_; }

    /// $XDG_RUNTIME_DIR/pll5712-board.lock, else /tmp/pll5712-board-UID.lock (Linux);
    /// Local\pll5712-board (Windows).
    static std::string defaultName();
    /// The lock of the board with serial number `serial`: defaultName() with "-" and serialKey(serial)
    /// before its ending (pll5712-board-A1.lock, Local\pll5712-board-A1); a board without a serial number
    /// (its library did not answer it) takes defaultName() itself.
    static std::string nameFor(const std::string& serial);
    /// A serial number as a part of a file or mutex name: letters, digits and '-' stay, every other byte
    /// becomes '_' and its two hex digits, so two serial numbers never share a name and none can climb out
    /// of the folder; a very long one is cut and ends in a hash of the whole.
    static std::string serialKey(const std::string& serial);

  private:
    using Deadline = std::chrono::steady_clock::time_point;
    /// The system's lock, taken while inProcess_ is held.
    Taken acquireSystem(Deadline deadline);
    void releaseSystem();

    /// Threads of one process that share a library take turns here first: the system lock counts
    /// only between processes (flock per open file, the mutex per thread but recursively).
    std::timed_mutex inProcess_;
    std::chrono::milliseconds wait_;
    std::string name_;
    std::string failure_;
    bool held_ = false;
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace boardlink
