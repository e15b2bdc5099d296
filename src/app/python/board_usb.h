#pragma once
// The USB library as a Board calls it: one caller at a time for the whole process, and a record of the
// handles it has opened, so that each is closed exactly once however the Board ends.
#include <mutex>
#include <set>

#include "link/forwarding_usb_library.h"

namespace pyface {

class BoardUsb final : public boardlink::ForwardingUsbLibrary {
  public:
    /// `shared`: `library` is the process's one USB library (every Board's calls into it are taken one at a
    /// time); otherwise it belongs to this Board alone (the simulated board). `library` must outlive this.
    BoardUsb(boardlink::UsbLibrary& library, bool shared);

    boardlink::UsbCallStatus Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) override;
    boardlink::UsbCallStatus Close(boardlink::UsbHandle handle) override;

    /// A board is attached: the library enumerates without error and counts at least one device.
    bool attached();
    /// SI_Close on every handle opened and not yet closed.
    void closeOpenHandles();

  private:
    std::unique_lock<std::mutex> turn() override;

    bool shared_;
    std::set<boardlink::UsbHandle> open_;
};

}  // namespace pyface
