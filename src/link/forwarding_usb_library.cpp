/*
 * Passes each of the seven USB calls to the inner library unchanged, arguments and returned status
 * alike. inner_ points either at the library given by reference or at the one owned_ keeps alive,
 * so every call here reaches the same inner object, and requestLock goes the same way.
 */
#include "link/forwarding_usb_library.h"

namespace boardlink {

// A null out-pointer goes through as null; what the call then does is the inner library's rule.
UsbCallStatus ForwardingUsbLibrary::GetNumDevices(std::uint32_t* numDevices) {
    return inner_->GetNumDevices(numDevices);
}

UsbCallStatus ForwardingUsbLibrary::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                                     std::uint32_t options) {
    return inner_->GetProductString(deviceIndex, buffer, options);
}

UsbCallStatus ForwardingUsbLibrary::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    return inner_->SetTimeouts(readTimeoutMs, writeTimeoutMs);
}

UsbCallStatus ForwardingUsbLibrary::Open(std::uint32_t deviceNumber, UsbHandle* handle) {
    return inner_->Open(deviceNumber, handle);
}

UsbCallStatus ForwardingUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                          std::uint32_t* written, void* overlapped) {
    return inner_->Write(handle, buffer, count, written, overlapped);
}

UsbCallStatus ForwardingUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                         std::uint32_t* read, void* overlapped) {
    return inner_->Read(handle, buffer, count, read, overlapped);
}

UsbCallStatus ForwardingUsbLibrary::Close(UsbHandle handle) {
    return inner_->Close(handle);
}

}  // namespace boardlink
