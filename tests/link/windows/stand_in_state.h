#pragma once
// What the stand-in SiUSBXp.dll saw, as one plain struct the tests fetch with GetProcAddress.
#include <cstdint>

/// The handle the stand-in's SI_Open hands out. In a 64-bit program it has bits above the low 32, so a
/// loader that narrowed the handle anywhere would hand back a different value.
inline constexpr std::uintptr_t kStandInHandle =
    sizeof(void*) == 8 ? static_cast<std::uintptr_t>(0x00007A5E00005150ull) : std::uintptr_t{0x7A5E5150u};

struct StandInState {
    /// Calls per function, in the order GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read,
    /// Close.
    std::uint32_t calls[7];
    /// Arguments that no correct caller passes (wrong count, null out-pointer, an overlapped argument,
    /// a device index out of range); each is refused with a nonzero status.
    std::uint32_t violations;
    char lastViolation[96];
    std::uint32_t productIndex;
    std::uint32_t productOptions;
    std::uint32_t readTimeout;
    std::uint32_t writeTimeout;
    std::uint32_t openDevice;
    std::uintptr_t handleIn;    ///< what SI_Open found in its handle argument
    std::uintptr_t lastHandle;  ///< the handle of the last write, read or close
    std::uint8_t lastWrite[16];
    /// GetThreadErrorMode() while the DLL was being loaded: whether a failure could have raised a box.
    std::uint32_t errorModeAtLoad;
};

/// The exported function that returns the stand-in's StandInState.
inline constexpr const char* kStandInStateFunction = "StandIn_State";
using StandInStateFunction = StandInState* (*)();
