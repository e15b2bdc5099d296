#pragma once
// A slow board the test holds by the hand: the simulated board behind the USB library's seven calls,
// where every SI_Write waits until the test lets it through, so a press can be caught between any two
// packets without a clock. The window's requests then run as they would against a board that answers
// just inside the library's time-out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "link/board_lock.h"
#include "link/forwarding_usb_library.h"
#include "link/simulated_board.h"

namespace paneltest {

class GatedBoard final : public boardlink::ForwardingUsbLibrary {
  public:
    explicit GatedBoard(boardlink::SimulatedBoard& board) : ForwardingUsbLibrary(board) {}

    boardlink::UsbCallStatus Write(boardlink::UsbHandle handle, const std::uint8_t* buffer,
                                   std::uint32_t count, std::uint32_t* written, void* overlapped) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++attempts_;
            changed_.notify_all();
            // A test that fails never hangs: after the limit the write goes through, and the counts
            // it checks are off.
            changed_.wait_for(lock, kLimit, [this] { return open_ || permits_ > 0; });
            if (permits_ > 0) --permits_;
        }
        const auto status = ForwardingUsbLibrary::Write(handle, buffer, count, written, overlapped);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++passed_;
            changed_.notify_all();
        }
        return status;
    }

    /// Lets `n` more writes through.
    void allow(int n) {
        std::lock_guard<std::mutex> lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    /// Lets every write through from now on.
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    /// Waits until write number `n` (from 1) is being attempted: then `n - 1` have gone out.
    bool waitForAttempt(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [&] { return attempts_ >= n; });
    }
    /// Waits until `n` writes have gone out.
    bool waitForPassed(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [&] { return passed_ >= n; });
    }
    int attempts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return attempts_;
    }
    int passed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return passed_;
    }

    /// The board's lock between programs, as the real library has it; null (the start) leaves none.
    void setLock(boardlink::BoardLock* lock) { lock_ = lock; }
    boardlink::BoardLock* requestLock(const std::string&) override { return lock_; }

  private:
    static constexpr std::chrono::seconds kLimit{10};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int attempts_ = 0;
    int passed_ = 0;
    bool open_ = false;
    boardlink::BoardLock* lock_ = nullptr;
};

}  // namespace paneltest
