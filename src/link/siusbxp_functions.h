#pragma once
// The seven functions of the USBXpress host library as the loader calls them. Statuses are 32-bit
// ints, counts, indices, flags and time-outs 32-bit unsigned (DWORD), the handle pointer-sized. On
// Windows the library uses the WINAPI convention: __stdcall in a 32-bit program, whose DLL exports
// the plain names (no _name@n decoration), and the one x64 convention in a 64-bit program.
// Only the loader and the tests of the loader include this header.
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#define PLL_SIUSBXP_CALL WINAPI
#else
#define PLL_SIUSBXP_CALL
#endif

namespace boardlink::siusbxp {

#ifdef _WIN32
using Status = int;
using Dword = DWORD;
using Handle = HANDLE;
using Overlapped = OVERLAPPED;
#else
using Status = std::int32_t;
using Dword = std::uint32_t;
using Handle = void*;
struct Overlapped;  // never used off Windows: the argument is always null
#endif

static_assert(sizeof(Status) == 4 && sizeof(Dword) == 4 && sizeof(Handle) == sizeof(void*));

using GetNumDevicesFn = Status(PLL_SIUSBXP_CALL*)(Dword* numDevices);
using GetProductStringFn = Status(PLL_SIUSBXP_CALL*)(Dword deviceIndex, void* buffer, Dword flags);
using SetTimeoutsFn = Status(PLL_SIUSBXP_CALL*)(Dword readTimeoutMs, Dword writeTimeoutMs);
using OpenFn = Status(PLL_SIUSBXP_CALL*)(Dword deviceNumber, Handle* handle);
using WriteFn = Status(PLL_SIUSBXP_CALL*)(Handle handle, void* buffer, Dword count, Dword* written,
                                          Overlapped* overlapped);
using ReadFn = Status(PLL_SIUSBXP_CALL*)(Handle handle, void* buffer, Dword count, Dword* read,
                                         Overlapped* overlapped);
using CloseFn = Status(PLL_SIUSBXP_CALL*)(Handle handle);

/// The exported names, looked up as they are: the 32-bit DLL does not decorate them either.
inline constexpr const char* kFunctionNames[] = {
    "SI_GetNumDevices", "SI_GetProductString", "SI_SetTimeouts", "SI_Open", "SI_Write", "SI_Read",
    "SI_Close"};

}  // namespace boardlink::siusbxp
