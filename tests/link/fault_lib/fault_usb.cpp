// libSiUSBXp.so for testing the programs as whole processes: the seven USB library functions, exported
// with C linkage like the vendor's, over FaultBoards (fault_boards.h): one simulated board or several,
// with faults chosen by the environment variable PLL_FAKE_USB (its settings are listed there). A test
// puts this library's folder first in LD_LIBRARY_PATH and runs pll-ctl (or the Python module) without
// --simulate; the run-time loader then binds this library as it would bind the real one.
// The library keeps no record of its own beyond log=, so a long run measures the program, not it.
#include <cstdint>
#include <cstdlib>

#include "fault_boards.h"

namespace {

using boardlink::UsbCallStatus;
using boardlink::UsbHandle;
using faultusb::FaultBoards;

FaultBoards& fault() {
    static FaultBoards instance(std::getenv("PLL_FAKE_USB") ? std::getenv("PLL_FAKE_USB") : "");
    return instance;
}

}  // namespace

extern "C" {

std::int32_t SI_GetNumDevices(std::uint32_t* numDevices) {
    return fault().GetNumDevices(numDevices);
}

std::int32_t SI_GetProductString(std::uint32_t deviceIndex, void* buffer, std::uint32_t flags) {
    return fault().GetProductString(deviceIndex, static_cast<char*>(buffer), flags);
}

std::int32_t SI_SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout) {
    return fault().SetTimeouts(readTimeout, writeTimeout);
}

std::int32_t SI_Open(std::uint32_t device, void** handle) {
    UsbHandle h = handle ? reinterpret_cast<UsbHandle>(*handle) : 0;
    const UsbCallStatus status = fault().Open(device, handle ? &h : nullptr);
    if (handle) *handle = reinterpret_cast<void*>(h);
    return status;
}

std::int32_t SI_Write(void* handle, void* buffer, std::uint32_t count, std::uint32_t* written, void* ov) {
    return fault().Write(reinterpret_cast<UsbHandle>(handle), static_cast<const std::uint8_t*>(buffer), count,
                         written, ov);
}

std::int32_t SI_Read(void* handle, void* buffer, std::uint32_t count, std::uint32_t* read, void* ov) {
    return fault().Read(reinterpret_cast<UsbHandle>(handle), static_cast<std::uint8_t*>(buffer), count, read,
                        ov);
}

std::int32_t SI_Close(void* handle) {
    return fault().Close(reinterpret_cast<UsbHandle>(handle));
}

}  // extern "C"
