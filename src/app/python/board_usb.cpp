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

BoardUsb::BoardUsb(std::shared_ptr<boardlink::UsbLibrary> library, bool shared)
    : library_(std::move(library)), shared_(shared) {}

std::unique_lock<std::mutex> BoardUsb::turn() {
    return shared_ ? std::unique_lock<std::mutex>(libraryTurn()) : std::unique_lock<std::mutex>();
}

boardlink::UsbCallStatus BoardUsb::GetNumDevices(std::uint32_t* numDevices) {
    const auto t = turn();
    return library_->GetNumDevices(numDevices);
}

boardlink::UsbCallStatus BoardUsb::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                                    std::uint32_t options) {
    const auto t = turn();
    return library_->GetProductString(deviceIndex, buffer, options);
}

boardlink::UsbCallStatus BoardUsb::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    const auto t = turn();
    return library_->SetTimeouts(readTimeoutMs, writeTimeoutMs);
}

boardlink::UsbCallStatus BoardUsb::Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) {
    const auto t = turn();
    const boardlink::UsbCallStatus status = library_->Open(deviceNumber, handle);
    if (status == 0 && handle) open_.insert(*handle);
    return status;
}

boardlink::UsbCallStatus BoardUsb::Write(boardlink::UsbHandle handle, const std::uint8_t* buffer,
                                         std::uint32_t count, std::uint32_t* written, void* overlapped) {
    const auto t = turn();
    return library_->Write(handle, buffer, count, written, overlapped);
}

boardlink::UsbCallStatus BoardUsb::Read(boardlink::UsbHandle handle, std::uint8_t* buffer,
                                        std::uint32_t count, std::uint32_t* read, void* overlapped) {
    const auto t = turn();
    return library_->Read(handle, buffer, count, read, overlapped);
}

boardlink::UsbCallStatus BoardUsb::Close(boardlink::UsbHandle handle) {
    const auto t = turn();
    open_.erase(handle);
    return library_->Close(handle);
}

bool BoardUsb::attached() {
    std::uint32_t count = 0;
    return GetNumDevices(&count) == 0 && count > 0;
}

void BoardUsb::closeOpenHandles() {
    while (!open_.empty()) Close(*open_.begin());
}

}  // namespace pyface
