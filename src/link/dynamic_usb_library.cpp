#include "link/dynamic_usb_library.h"

#include <iterator>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace boardlink {

namespace {

// The library's own C declarations: statuses are 32-bit ints, counts and indices DWORDs, the handle a
// pointer. The 32-bit Windows build of the library uses the WINAPI (stdcall) convention.
#if defined(_WIN32)
#define PLL_SI_CALL __stdcall
#else
#define PLL_SI_CALL
#endif
using SiStatus = std::int32_t;
using SiDword = std::uint32_t;
using SiHandle = void*;
using SiGetNumDevices = SiStatus(PLL_SI_CALL*)(SiDword* numDevices);
using SiGetProductString = SiStatus(PLL_SI_CALL*)(SiDword deviceIndex, void* buffer, SiDword flags);
using SiSetTimeouts = SiStatus(PLL_SI_CALL*)(SiDword readTimeout, SiDword writeTimeout);
using SiOpen = SiStatus(PLL_SI_CALL*)(SiDword device, SiHandle* handle);
using SiWrite = SiStatus(PLL_SI_CALL*)(SiHandle handle, void* buffer, SiDword count, SiDword* written,
                                       void* overlapped);
using SiRead = SiStatus(PLL_SI_CALL*)(SiHandle handle, void* buffer, SiDword count, SiDword* read,
                                      void* overlapped);
using SiClose = SiStatus(PLL_SI_CALL*)(SiHandle handle);
#undef PLL_SI_CALL

SiHandle toSiHandle(UsbHandle h) {
    return reinterpret_cast<SiHandle>(h);
}

#ifdef _WIN32
using Module = HMODULE;

std::wstring widen(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const wchar_t* wide, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

/// The system's own text for the thread's last error, in UTF-8 without the trailing line break.
std::string lastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(buffer, static_cast<int>(length)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

Module openModule(const std::string& path, std::string& error) {
    // Only the program's own folder and the system folder are searched: never the current directory
    // or PATH, where anybody could have left a file of that name. No "missing file" pop-up either.
    DWORD oldMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode) != 0;
    Module module = LoadLibraryExW(widen(path).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) error = lastErrorText();
    if (modeSet) SetThreadErrorMode(oldMode, nullptr);
    return module;
}

void* findSymbol(Module module, const char* name, std::string& error) {
    FARPROC p = GetProcAddress(module, name);
    if (!p) {
        error = lastErrorText();
        return nullptr;
    }
    return reinterpret_cast<void*>(p);
}

void closeModule(Module module) {
    FreeLibrary(module);
}
#else
using Module = void*;

Module openModule(const std::string& path, std::string& error) {
    dlerror();
    Module module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* text = dlerror();
        error = text ? text : "dlopen failed";
    }
    return module;
}

void* findSymbol(Module module, const char* name, std::string& error) {
    dlerror();
    void* p = dlsym(module, name);
    const char* text = dlerror();
    if (text || !p) {
        error = text ? text : std::string("undefined symbol: ") + name;
        return nullptr;
    }
    return p;
}

void closeModule(Module module) {
    dlclose(module);
}
#endif

template <typename Fn>
Fn asFunction(void* p) {
    // Going through an integer keeps GCC quiet about the object-to-function pointer cast, which
    // both dlsym and GetProcAddress require by design.
    return reinterpret_cast<Fn>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

const char* defaultUsbLibraryName() {
#ifdef _WIN32
    return "SiUSBXp.dll";
#else
    return "libSiUSBXp.so";
#endif
}

struct DynamicUsbLibrary::Impl {
    enum class State { NotTried, Loaded, Failed };

    std::string path;
    std::function<void(const LoadFailure&)> onLoadFailure;
    State state = State::NotTried;
    Module module = nullptr;
    SiGetNumDevices getNumDevices = nullptr;
    SiGetProductString getProductString = nullptr;
    SiSetTimeouts setTimeouts = nullptr;
    SiOpen open = nullptr;
    SiWrite write = nullptr;
    SiRead read = nullptr;
    SiClose close = nullptr;

    /// Binds the library on the first call only; a failed load is never retried in this run.
    bool ensureLoaded() {
        if (state == State::NotTried) state = load() ? State::Loaded : State::Failed;
        return state == State::Loaded;
    }

    bool load() {
        std::string error;
        module = openModule(path, error);
        if (!module) return fail({path, {}, error});
        // All seven or none: a library that lacks one function is not used at all.
        static constexpr const char* kNames[] = {
            "SI_GetNumDevices", "SI_GetProductString", "SI_SetTimeouts", "SI_Open", "SI_Write", "SI_Read",
            "SI_Close"};
        void* found[std::size(kNames)] = {};
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            found[i] = findSymbol(module, kNames[i], error);
            if (!found[i]) {
                unbind();
                return fail({path, kNames[i], error});
            }
        }
        getNumDevices = asFunction<SiGetNumDevices>(found[0]);
        getProductString = asFunction<SiGetProductString>(found[1]);
        setTimeouts = asFunction<SiSetTimeouts>(found[2]);
        open = asFunction<SiOpen>(found[3]);
        write = asFunction<SiWrite>(found[4]);
        read = asFunction<SiRead>(found[5]);
        close = asFunction<SiClose>(found[6]);
        return true;
    }

    bool fail(const LoadFailure& failure) {
        if (onLoadFailure) onLoadFailure(failure);
        return false;
    }

    void unbind() {
        if (module) closeModule(module);
        module = nullptr;
        getNumDevices = nullptr;
        getProductString = nullptr;
        setTimeouts = nullptr;
        open = nullptr;
        write = nullptr;
        read = nullptr;
        close = nullptr;
    }
};

DynamicUsbLibrary::DynamicUsbLibrary(std::string libraryPath,
                                     std::function<void(const LoadFailure&)> onLoadFailure)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(libraryPath);
    impl_->onLoadFailure = std::move(onLoadFailure);
}

DynamicUsbLibrary::~DynamicUsbLibrary() {
    impl_->unbind();
}

bool DynamicUsbLibrary::loaded() {
    return impl_->ensureLoaded();
}

UsbCallStatus DynamicUsbLibrary::GetNumDevices(std::uint32_t* numDevices) {
    if (!impl_->ensureLoaded()) {
        if (numDevices) *numDevices = 0;
        return kLibraryNotLoadedStatus;
    }
    return impl_->getNumDevices(numDevices);
}

UsbCallStatus DynamicUsbLibrary::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                                  std::uint32_t options) {
    if (!impl_->ensureLoaded()) return kLibraryNotLoadedStatus;
    return impl_->getProductString(deviceIndex, buffer, options);
}

UsbCallStatus DynamicUsbLibrary::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    if (!impl_->ensureLoaded()) return kLibraryNotLoadedStatus;
    return impl_->setTimeouts(readTimeoutMs, writeTimeoutMs);
}

UsbCallStatus DynamicUsbLibrary::Open(std::uint32_t deviceNumber, UsbHandle* handle) {
    if (!impl_->ensureLoaded()) return kLibraryNotLoadedStatus;
    SiHandle h = handle ? toSiHandle(*handle) : nullptr;
    const UsbCallStatus status = impl_->open(deviceNumber, &h);
    if (handle) *handle = reinterpret_cast<UsbHandle>(h);
    return status;
}

UsbCallStatus DynamicUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                       std::uint32_t* written, void* overlapped) {
    if (!impl_->ensureLoaded()) {
        if (written) *written = 0;
        return kLibraryNotLoadedStatus;
    }
    // The library's declaration takes a plain pointer but only reads from it when writing.
    return impl_->write(toSiHandle(handle), const_cast<std::uint8_t*>(buffer), count, written, overlapped);
}

UsbCallStatus DynamicUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                      std::uint32_t* read, void* overlapped) {
    if (!impl_->ensureLoaded()) {
        if (read) *read = 0;
        return kLibraryNotLoadedStatus;
    }
    return impl_->read(toSiHandle(handle), buffer, count, read, overlapped);
}

UsbCallStatus DynamicUsbLibrary::Close(UsbHandle handle) {
    // A close before any other call cannot concern a handle of the library, so it does not load it:
    // closing the window of a program that never talked to the board must not complain about the library.
    if (impl_->state == Impl::State::NotTried) return kLibraryNotLoadedStatus;
    if (!impl_->ensureLoaded()) return kLibraryNotLoadedStatus;
    return impl_->close(toSiHandle(handle));
}

}  // namespace boardlink
