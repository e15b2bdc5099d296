#pragma once
// A USB library that passes every call on to another one: the base of the libraries that add something
// around the calls (a trace, a record of open handles) and leave the calls
// themselves as they are.
#include <memory>

#include "link/usb_library.h"

namespace boardlink {

class ForwardingUsbLibrary : public UsbLibrary {
  public:
    /// Passes the calls on to `inner`, which must outlive this one.
    explicit ForwardingUsbLibrary(UsbLibrary& inner) : inner_(&inner) {}
    /// Passes the calls on to `inner` and keeps it alive as long as this one.
    explicit ForwardingUsbLibrary(std::shared_ptr<UsbLibrary> inner)
        : owned_(std::move(inner)), inner_(owned_.get()) {}

    UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t options) override;
    UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    UsbCallStatus Open(std::uint32_t deviceNumber, UsbHandle* handle) override;
    UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* written, void* overlapped) override;
    UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* read,
                       void* overlapped) override;
    UsbCallStatus Close(UsbHandle handle) override;
    /// The inner library's lock between programs: adding to the calls does not change who owns the board.
    BoardLock* requestLock(const std::string& serial) override { return inner_->requestLock(serial); }

  protected:
    UsbLibrary& inner() { return *inner_; }

  private:
    std::shared_ptr<UsbLibrary> owned_;
    UsbLibrary* inner_;
};

}  // namespace boardlink
