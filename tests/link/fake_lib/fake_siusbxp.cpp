// A tiny board behind the seven USB library functions, exported with C linkage so the run-time loader
// binds it exactly as it binds the vendor's library. One device; a write of 16 bytes always goes
// through; a read answers 8F, then A1 B2 and the register number of the last request, then zeros.
// Built seven times more, each with FAKE_SIUSBXP_WITHOUT_<function> (FAKE_SIUSBXP_WITHOUT_SI_Close...), to
// be a library that lacks that one function.
#include <cstdint>
#include <cstring>

#include "fake_siusbxp_state.h"

namespace {

FakeSiUsbXpState state;
void* const kHandle = reinterpret_cast<void*>(std::uintptr_t{0x5150});
bool deviceOpen = false;

enum Function { GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read, Close };

}  // namespace

extern "C" {

FakeSiUsbXpState* FakeSiUsbXp_State() {
    return &state;
}

#ifndef FAKE_SIUSBXP_WITHOUT_SI_GetNumDevices
std::int32_t SI_GetNumDevices(std::uint32_t* numDevices) {
    ++state.calls[GetNumDevices];
    *numDevices = 1;
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_GetProductString
std::int32_t SI_GetProductString(std::uint32_t deviceIndex, void* buffer, std::uint32_t /*flags*/) {
    ++state.calls[GetProductString];
    if (deviceIndex != 0) return 0xFF;
    std::memcpy(buffer, "FAKE-1", 7);
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_SetTimeouts
std::int32_t SI_SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout) {
    ++state.calls[SetTimeouts];
    state.readTimeout = readTimeout;
    state.writeTimeout = writeTimeout;
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_Open
std::int32_t SI_Open(std::uint32_t device, void** handle) {
    ++state.calls[Open];
    state.openDevice = device;
    state.handleIn = *handle;
    if (device != 0 || deviceOpen) return 0xFF;
    deviceOpen = true;
    *handle = kHandle;
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_Write
std::int32_t SI_Write(void* handle, void* buffer, std::uint32_t count, std::uint32_t* written, void* /*ov*/) {
    ++state.calls[Write];
    state.lastHandle = handle;
    if (!deviceOpen || handle != kHandle || count != 16) return 0xFF;
    std::memcpy(state.lastWrite, buffer, 16);
    *written = 16;
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_Read
std::int32_t SI_Read(void* handle, void* buffer, std::uint32_t count, std::uint32_t* read, void* /*ov*/) {
    ++state.calls[Read];
    state.lastHandle = handle;
    if (!deviceOpen || handle != kHandle || count != 16) return 0xFF;
    std::uint8_t reply[16] = {0x8F, 0xA1, 0xB2, state.lastWrite[3]};
    std::memcpy(buffer, reply, 16);
    *read = 16;
    return 0;
}
#endif

#ifndef FAKE_SIUSBXP_WITHOUT_SI_Close
std::int32_t SI_Close(void* handle) {
    ++state.calls[Close];
    state.lastHandle = handle;
    if (!deviceOpen || handle != kHandle) return 0xFF;
    deviceOpen = false;
    return 0;
}
#endif

}  // extern "C"
