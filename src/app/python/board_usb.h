#pragma once
// The USB library as a Board calls it: a record of the handles it has opened, so that each is closed
// exactly once however the Board ends. Who may call the library when is the Board's business (see
// usbLibraryTurn).
#include <mutex>
#include <vector>

#include "link/forwarding_usb_library.h"

namespace pyface {

/// The run-time loaded USB library is one per process whatever the number of Boards, and nothing says it
/// may be called from two threads at once: a Board holds this for the length of each request.
std::mutex& usbLibraryTurn();

/// A board is attached: `library` enumerates without error and counts at least one device.
bool boardAttached(boardlink::UsbLibrary& library);

class BoardUsb final : public boardlink::ForwardingUsbLibrary {
  public:
    /// `library` must outlive this.
    explicit BoardUsb(boardlink::UsbLibrary& library);

    boardlink::UsbCallStatus Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) override;
    boardlink::UsbCallStatus Close(boardlink::UsbHandle handle) override;

    /// SI_Close on every handle opened and not yet closed.
    void closeOpenHandles();

  private:
    std::vector<boardlink::UsbHandle> open_;  ///< at most one or two: a plain list beats a tree
};

}  // namespace pyface
