#include "link/tracing_usb_library.h"

#include <string>

#include "link/board_link.h"

namespace boardlink {

void TracingUsbLibrary::line(const char* lead, const std::uint8_t* bytes, std::uint32_t count) {
    if (!trace_) return;
    // One piece per line, so a message another thread writes to the same stream stays outside it.
    std::string text = lead;
    for (std::uint32_t i = 0; i < count; ++i) text += ' ' + ByteToHex(bytes[i]);
    text += '\n';
    // Flushed line by line, so a trace keeps up with a slow board.
    *trace_ << text << std::flush;
}

UsbCallStatus TracingUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                       std::uint32_t* written, void* overlapped) {
    const UsbCallStatus status = ForwardingUsbLibrary::Write(handle, buffer, count, written, overlapped);
    // Only a packet that went out whole reached the board.
    if (status == 0 && written && *written == count && buffer) line("TX", buffer, count);
    return status;
}

UsbCallStatus TracingUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                      std::uint32_t* read, void* overlapped) {
    const UsbCallStatus status = ForwardingUsbLibrary::Read(handle, buffer, count, read, overlapped);
    if (read && buffer && *read > 0) line("RX", buffer, *read);
    return status;
}

}  // namespace boardlink
