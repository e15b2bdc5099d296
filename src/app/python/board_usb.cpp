#include "board_usb.h"

#include <algorithm>

namespace pyface {

std::mutex& usbLibraryTurn() {
    static std::mutex turn;
    return turn;
}

BoardUsb::BoardUsb(boardlink::UsbLibrary& library) : ForwardingUsbLibrary(library) {}

boardlink::UsbCallStatus BoardUsb::Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) {
    const boardlink::UsbCallStatus status = ForwardingUsbLibrary::Open(deviceNumber, handle);
    if (status == 0 && handle) open_.push_back(*handle);
    return status;
}

boardlink::UsbCallStatus BoardUsb::Close(boardlink::UsbHandle handle) {
    std::erase(open_, handle);
    return ForwardingUsbLibrary::Close(handle);
}

bool boardAttached(boardlink::UsbLibrary& library) {
    std::uint32_t count = 0;
    return library.GetNumDevices(&count) == 0 && count > 0;
}

void BoardUsb::closeOpenHandles() {
    while (!open_.empty()) Close(open_.back());
}

}  // namespace pyface
