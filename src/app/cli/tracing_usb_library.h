#pragma once
// --trace on a real board: every packet that went out ("TX") and every reply that came in ("RX"), as
// 16 hex bytes on one line each, in the simulated board's format (without its decoding, which only the
// simulated board can give).
#include <ostream>

#include "link/usb_library.h"

namespace cli {

class TracingUsbLibrary final : public boardlink::UsbLibrary {
  public:
    TracingUsbLibrary(boardlink::UsbLibrary& inner, std::ostream& trace) : inner_(inner), trace_(trace) {}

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
    boardlink::BoardLock* requestLock() override { return inner_.requestLock(); }

  private:
    void line(const char* lead, const std::uint8_t* bytes, std::uint32_t count);

    boardlink::UsbLibrary& inner_;
    std::ostream& trace_;
};

}  // namespace cli
