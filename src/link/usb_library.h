#pragma once
// The seven operations of the USBXpress host library, as one interface. The
// run-time-loaded library and the simulated board both stand behind it; nothing
// else in the program asks which one it has.
#include <cstdint>
#include <string>

// The namespace is not called `link`: POSIX declares ::link() in <unistd.h>, which the standard
// headers pull in, and a namespace of the same name would not compile next to it.
namespace boardlink {

class BoardLock;

/// A device handle as the library hands it out (pointer-sized; the placeholder is 1).
using UsbHandle = std::uintptr_t;

/// Status of a library call; 0 means success.
using UsbCallStatus = std::int32_t;

inline constexpr std::uint32_t kProductStringBufferSize = 257;

class UsbLibrary {
  public:
    virtual ~UsbLibrary() = default;
    /// SI_GetNumDevices: the number of attached devices.
    virtual UsbCallStatus GetNumDevices(std::uint32_t* numDevices) = 0;
    /// SI_GetProductString: a string of device `deviceIndex` into a 257-byte buffer; option 0 asks for the
    /// serial number.
    virtual UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer,
                                           std::uint32_t options) = 0;
    /// SI_SetTimeouts: read and write time-outs in milliseconds.
    virtual UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) = 0;
    /// SI_Open: opens device `deviceNumber`; `handle` comes in holding the placeholder and receives the
    /// device's handle.
    virtual UsbCallStatus Open(std::uint32_t deviceNumber, UsbHandle* handle) = 0;
    /// SI_Write: writes `count` bytes; `written` receives how many went out. `overlapped` is always null
    /// here.
    virtual UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                std::uint32_t* written, void* overlapped) = 0;
    /// SI_Read: reads up to `count` bytes into `buffer`; `read` receives how many came in.
    virtual UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t* read, void* overlapped) = 0;
    /// SI_Close: closes a handle; must leave everything unchanged for a handle that is not open.
    virtual UsbCallStatus Close(UsbHandle handle) = 0;

    /// The lock that keeps other processes' requests off the board with serial number `serial` while one of
    /// ours runs on it, or null for a board that belongs to this process alone (the simulated one). The
    /// library keeps it as long as it lives.
    virtual BoardLock* requestLock(const std::string& /*serial*/) { return nullptr; }
};

}  // namespace boardlink
