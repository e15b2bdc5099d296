#pragma once
// The trace of a real board: every packet that went out ("TX") and every reply that came in ("RX"), as
// hex bytes on one line each, in the simulated board's format (without its decoding, which only the
// simulated board can give).
#include <ostream>

#include "link/forwarding_usb_library.h"

namespace boardlink {

class TracingUsbLibrary final : public ForwardingUsbLibrary {
  public:
    using ForwardingUsbLibrary::ForwardingUsbLibrary;

    /// Where the lines go from now on; null: nowhere (the calls pass through untouched).
    void setTrace(std::ostream* trace) { trace_ = trace; }

    UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* written, void* overlapped) override;
    UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* read,
                       void* overlapped) override;

  private:
    void line(const char* lead, const std::uint8_t* bytes, std::uint32_t count);

    std::ostream* trace_ = nullptr;
};

}  // namespace boardlink
