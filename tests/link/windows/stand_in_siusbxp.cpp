// A stand-in for the vendor's SiUSBXp.dll: the seven functions declared as a Windows C library declares
// them (WINAPI, DWORD, HANDLE, OVERLAPPED*), one device, and a check of every argument it receives.
// Built as SiUSBXp.dll, and seven times more with STAND_IN_WITHOUT_<function> (STAND_IN_WITHOUT_SI_Close
// and so on) as DLLs that each lack that one function. Exports carry their plain names in the 32-bit build
// too (-Wl,--kill-at), as the vendor's do.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "link/siusbxp_functions.h"
#include "stand_in_state.h"

#define STAND_IN_EXPORT extern "C" __declspec(dllexport)

namespace {

StandInState state;
bool deviceOpen = false;
HANDLE const kHandle = reinterpret_cast<HANDLE>(kStandInHandle);

enum Function { GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read, Close };

// Status values of the library's own kind: 0 success, nonzero failure.
constexpr int kSuccess = 0;
constexpr int kInvalidHandle = 0x01;
constexpr int kInvalidParameter = 0x12;
constexpr int kDeviceNotFound = 0xFF;

int violation(const char* what) {
    ++state.violations;
    std::snprintf(state.lastViolation, sizeof state.lastViolation, "%s", what);
    return kInvalidParameter;
}

/// Write and read share their checks: an open handle, 16 bytes, somewhere for the count, no overlapped.
int checkTransfer(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, OVERLAPPED* overlapped) {
    state.lastHandle = reinterpret_cast<std::uintptr_t>(handle);
    if (!buffer || !done) return violation("null buffer or count pointer");
    if (count != 16) return violation("byte count is not 16");
    if (overlapped) return violation("overlapped argument is not null");
    if (!deviceOpen || handle != kHandle) return kInvalidHandle;
    return kSuccess;
}

}  // namespace

STAND_IN_EXPORT StandInState* StandIn_State() {
    return &state;
}

#ifndef STAND_IN_WITHOUT_SI_GetNumDevices
STAND_IN_EXPORT int WINAPI SI_GetNumDevices(LPDWORD numDevices) {
    ++state.calls[GetNumDevices];
    if (!numDevices) return violation("null device count pointer");
    *numDevices = 1;
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_GetProductString
STAND_IN_EXPORT int WINAPI SI_GetProductString(DWORD deviceIndex, LPVOID buffer, DWORD options) {
    ++state.calls[GetProductString];
    state.productIndex = deviceIndex;
    state.productOptions = options;
    if (!buffer) return violation("null product string buffer");
    if (deviceIndex != 0) return violation("device index out of range");
    // The caller's buffer holds 257 bytes; fill it all, so a smaller one would show as an overrun.
    char* out = static_cast<char*>(buffer);
    std::memset(out, 'S', 256);
    out[256] = '\0';
    std::memcpy(out, "STAND-IN-1", 11);
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_SetTimeouts
STAND_IN_EXPORT int WINAPI SI_SetTimeouts(DWORD readTimeout, DWORD writeTimeout) {
    ++state.calls[SetTimeouts];
    state.readTimeout = readTimeout;
    state.writeTimeout = writeTimeout;
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_Open
STAND_IN_EXPORT int WINAPI SI_Open(DWORD device, HANDLE* handle) {
    ++state.calls[Open];
    state.openDevice = device;
    if (!handle) return violation("null handle pointer");
    state.handleIn = reinterpret_cast<std::uintptr_t>(*handle);
    if (device != 0) return kDeviceNotFound;
    if (deviceOpen) return kInvalidHandle;
    deviceOpen = true;
    *handle = kHandle;
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_Write
STAND_IN_EXPORT int WINAPI SI_Write(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD written,
                                    OVERLAPPED* overlapped) {
    ++state.calls[Write];
    const int status = checkTransfer(handle, buffer, count, written, overlapped);
    if (status != kSuccess) return status;
    std::memcpy(state.lastWrite, buffer, 16);
    *written = 16;
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_Read
STAND_IN_EXPORT int WINAPI SI_Read(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read,
                                   OVERLAPPED* overlapped) {
    ++state.calls[Read];
    const int status = checkTransfer(handle, buffer, count, read, overlapped);
    if (status != kSuccess) return status;
    // The register the last request asked for, as A1 B2 <number>; bytes 4..15 say where they came from.
    const std::uint8_t reply[16] = {
        0x8F, 0xA1, 0xB2, state.lastWrite[3], 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC,
        0xDD, 0xDE, 0xDF};
    std::memcpy(buffer, reply, 16);
    *read = 16;
    return kSuccess;
}
#endif

#ifndef STAND_IN_WITHOUT_SI_Close
STAND_IN_EXPORT int WINAPI SI_Close(HANDLE handle) {
    ++state.calls[Close];
    state.lastHandle = reinterpret_cast<std::uintptr_t>(handle);
    if (!deviceOpen || handle != kHandle) return kInvalidHandle;
    deviceOpen = false;
    return kSuccess;
}
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) state.errorModeAtLoad = GetThreadErrorMode();
    return TRUE;
}

// The loader calls through its own declarations, written apart from these. They must be the same
// function types, calling convention included: in the 32-bit build a cdecl pointer to these __stdcall
// functions would unbalance the stack on every call, and only this compile would notice here.
namespace si = boardlink::siusbxp;
#ifndef STAND_IN_WITHOUT_SI_GetNumDevices
static_assert(std::is_same_v<decltype(&SI_GetNumDevices), si::GetNumDevicesFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_GetProductString
static_assert(std::is_same_v<decltype(&SI_GetProductString), si::GetProductStringFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_SetTimeouts
static_assert(std::is_same_v<decltype(&SI_SetTimeouts), si::SetTimeoutsFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_Open
static_assert(std::is_same_v<decltype(&SI_Open), si::OpenFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_Write
static_assert(std::is_same_v<decltype(&SI_Write), si::WriteFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_Read
static_assert(std::is_same_v<decltype(&SI_Read), si::ReadFn>);
#endif
#ifndef STAND_IN_WITHOUT_SI_Close
static_assert(std::is_same_v<decltype(&SI_Close), si::CloseFn>);
#endif
