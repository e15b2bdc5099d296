#pragma once
// The USB library as a Board calls it: one caller at a time for the whole process, and a record of the
// handles it has opened, so that each is closed exactly once however the Board ends.
#include <memory>
#include <mutex>
#include <set>

#include "link/usb_library.h"

namespace pyface {

class BoardUsb final : public boardlink::UsbLibrary {
  public:
    /// `shared`: `library` is the process's one USB library (every Board's calls into it are taken one at a
    /// time); otherwise it belongs to this Board alone (the simulated board).
    BoardUsb(std::shared_ptr<boardlink::UsbLibrary> library, bool shared);

    boardlink::UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    boardlink::UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer,
                                              std::uint32_t options) override;
    boardlink::UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    boardlink::UsbCallStatus Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) override;
    boardlink::UsbCallStatus Write(boardlink::UsbHandle handle, const std::uint8_t* buffer,
                                   std::uint32_t count, std::uint32_t* written, void* overlapped) override;
    boardlink::UsbCallStatus Read(boardlink::UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t* read, void* overlapped) override;
    boardlink::UsbCallStatus Close(boardlink::UsbHandle handle) override;
    /// The library's lock between programs, so the module's requests take turns with the window and pll-ctl.
    boardlink::BoardLock* requestLock() override { return library_->requestLock(); }

    /// A board is attached: the library enumerates without error and counts at least one device.
    bool attached();
    /// SI_Close on every handle opened and not yet closed.
    void closeOpenHandles();

  private:
    std::unique_lock<std::mutex> turn();

    std::shared_ptr<boardlink::UsbLibrary> library_;
    bool shared_;
    std::set<boardlink::UsbHandle> open_;
};

}  // namespace pyface
