#include "board_usb.h"

namespace pyface {

namespace {

/// The run-time loaded library is one per process whatever the number of Boards, and nothing says it
/// may be called from two threads at once.
std::mutex& libraryTurn() {
    static std::mutex turn;
    return turn;
}

}  // namespace

BoardUsb::BoardUsb(boardlink::UsbLibrary& library, bool shared)
    : ForwardingUsbLibrary(library), shared_(shared) {}

std::unique_lock<std::mutex> BoardUsb::turn() {
    return shared_ ? std::unique_lock<std::mutex>(libraryTurn()) : std::unique_lock<std::mutex>();
}

boardlink::UsbCallStatus BoardUsb::Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) {
    const boardlink::UsbCallStatus status = ForwardingUsbLibrary::Open(deviceNumber, handle);
    if (status == 0 && handle) open_.insert(*handle);
    return status;
}

boardlink::UsbCallStatus BoardUsb::Close(boardlink::UsbHandle handle) {
    open_.erase(handle);
    return ForwardingUsbLibrary::Close(handle);
}

bool BoardUsb::attached() {
    std::uint32_t count = 0;
    return GetNumDevices(&count) == 0 && count > 0;
}

void BoardUsb::closeOpenHandles() {
    while (!open_.empty()) Close(*open_.begin());
}

}  // namespace pyface
