#include "app/cli/tracing_usb_library.h"

#include "link/board_link.h"

namespace cli {

using boardlink::UsbCallStatus;
using boardlink::UsbHandle;

void TracingUsbLibrary::line(const char* lead, const std::uint8_t* bytes, std::uint32_t count) {
    trace_ << lead;
    for (std::uint32_t i = 0; i < count; ++i) trace_ << ' ' << boardlink::ByteToHex(bytes[i]);
    // Flushed line by line, so a trace keeps up with a slow board.
    trace_ << '\n' << std::flush;
}

UsbCallStatus TracingUsbLibrary::GetNumDevices(std::uint32_t* numDevices) {
    return inner_.GetNumDevices(numDevices);
}

UsbCallStatus TracingUsbLibrary::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                                  std::uint32_t options) {
    return inner_.GetProductString(deviceIndex, buffer, options);
}

UsbCallStatus TracingUsbLibrary::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    return inner_.SetTimeouts(readTimeoutMs, writeTimeoutMs);
}

UsbCallStatus TracingUsbLibrary::Open(std::uint32_t deviceNumber, UsbHandle* handle) {
    return inner_.Open(deviceNumber, handle);
}

UsbCallStatus TracingUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                       std::uint32_t* written, void* overlapped) {
    const UsbCallStatus status = inner_.Write(handle, buffer, count, written, overlapped);
    // Only a packet that went out whole reached the board.
    if (status == 0 && written && *written == count && buffer) line("TX", buffer, count);
    return status;
}

UsbCallStatus TracingUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                      std::uint32_t* read, void* overlapped) {
    const UsbCallStatus status = inner_.Read(handle, buffer, count, read, overlapped);
    if (read && buffer && *read > 0) line("RX", buffer, *read);
    return status;
}

UsbCallStatus TracingUsbLibrary::Close(UsbHandle handle) {
    return inner_.Close(handle);
}

}  // namespace cli
