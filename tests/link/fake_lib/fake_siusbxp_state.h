#pragma once
// What the fake USB library saw, as one plain struct the tests look up with dlsym.
#include <cstdint>

/// Calls per function, in the order GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read, Close.
struct FakeSiUsbXpState {
    std::uint32_t calls[7];
    std::uint32_t readTimeout;
    std::uint32_t writeTimeout;
    std::uint32_t openDevice;
    void* handleIn;    ///< what SI_Open found in its handle argument
    void* lastHandle;  ///< the handle of the last write, read or close
    std::uint8_t lastWrite[16];
};

/// Name of the exported function that returns the library's FakeSiUsbXpState.
inline constexpr const char* kFakeStateFunction = "FakeSiUsbXp_State";
using FakeStateFunction = FakeSiUsbXpState* (*)();
