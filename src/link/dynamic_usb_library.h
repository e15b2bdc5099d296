#pragma once
// The vendor's USBXpress library, bound at run time on first use.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "link/board_lock.h"
#include "link/usb_library.h"

namespace boardlink {

/// Why the library could not be used: the file or the function that is missing, and the system's own error
/// text.
struct LoadFailure {
    std::string library;     ///< the file name that was looked for
    std::string function;    ///< empty when the file itself could not be loaded
    std::string systemText;  ///< dlerror() / FormatMessage() text
};

/// Status of every operation once the library could not be loaded (nonzero in its low 16 bits).
inline constexpr UsbCallStatus kLibraryNotLoadedStatus = 0xFF;

/// The library file's name on this platform: SiUSBXp.dll on Windows, libSiUSBXp.so elsewhere.
const char* defaultUsbLibraryName();

/// Binds all seven functions when the first operation is called (a Close before any other call does
/// not count: there is nothing of the library's to close yet). If the file or any one function is
/// missing, `onLoadFailure` is told once and every operation then fails with a nonzero status and
/// transfers nothing, so the board counts as absent. On Windows the file is looked for only in the
/// program's own folder and the system folder, and no system error pop-up is raised.
class DynamicUsbLibrary final : public UsbLibrary {
  public:
    explicit DynamicUsbLibrary(std::string libraryPath = defaultUsbLibraryName(),
                               std::function<void(const LoadFailure&)> onLoadFailure = {});
    ~DynamicUsbLibrary() override;

    UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t options) override;
    UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    UsbCallStatus Open(std::uint32_t deviceNumber, UsbHandle* handle) override;
    UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* written, void* overlapped) override;
    UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* read,
                       void* overlapped) override;
    UsbCallStatus Close(UsbHandle handle) override;

    /// True once all seven functions are bound (tries the load if no operation has yet).
    bool loaded();

    /// A real board is shared by every program on the machine: each board's own lock, made at its first use.
    BoardLock* requestLock(const std::string& serial) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::mutex locksGuard_;
    std::map<std::string, std::unique_ptr<BoardLock>> locks_;
};

}  // namespace boardlink
