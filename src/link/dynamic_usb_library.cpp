#include "link/dynamic_usb_library.h"

#include <iterator>
#include <utility>

#include "link/siusbxp_functions.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace boardlink {

namespace {

using siusbxp::Dword;
using SiHandle = siusbxp::Handle;

SiHandle toSiHandle(UsbHandle h) {
    return reinterpret_cast<SiHandle>(h);
}

siusbxp::Overlapped* asOverlapped(void* overlapped) {
    return static_cast<siusbxp::Overlapped*>(overlapped);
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

/// The system's own text for the thread's last error, in UTF-8 without the trailing line break. Some
/// texts name the file as an insert ("%1 is not a valid Win32 application."): `file` takes its place.
std::string lastErrorText(const std::string& file) {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    // Filled in by hand rather than by FormatMessage's argument array, which would read past the one
    // argument if a text ever had a second insert.
    const std::wstring insert = widen(file);
    for (std::size_t at = text.find(L"%1"); at != std::wstring::npos;
         at = text.find(L"%1", at + insert.size()))
        text.replace(at, 2, insert);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return narrow(text.data(), static_cast<int>(text.size()));
}

Module openModule(const std::string& path, std::string& error) {
    // Only the program's own folder and the system folder are searched: never the current directory
    // or PATH, where anybody could have left a file of that name. No "missing file" pop-up either.
    DWORD oldMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode) != 0;
    Module module = LoadLibraryExW(widen(path).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) error = lastErrorText(path);
    if (modeSet) SetThreadErrorMode(oldMode, nullptr);
    return module;
}

void* findSymbol(Module module, const char* name, std::string& error) {
    FARPROC p = GetProcAddress(module, name);
    if (!p) {
        error = lastErrorText(name);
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
    siusbxp::GetNumDevicesFn getNumDevices = nullptr;
    siusbxp::GetProductStringFn getProductString = nullptr;
    siusbxp::SetTimeoutsFn setTimeouts = nullptr;
    siusbxp::OpenFn open = nullptr;
    siusbxp::WriteFn write = nullptr;
    siusbxp::ReadFn read = nullptr;
    siusbxp::CloseFn close = nullptr;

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
        const auto& kNames = siusbxp::kFunctionNames;
        void* found[std::size(kNames)] = {};
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            found[i] = findSymbol(module, kNames[i], error);
            if (!found[i]) {
                unbind();
                return fail({path, kNames[i], error});
            }
        }
        getNumDevices = asFunction<siusbxp::GetNumDevicesFn>(found[0]);
        getProductString = asFunction<siusbxp::GetProductStringFn>(found[1]);
        setTimeouts = asFunction<siusbxp::SetTimeoutsFn>(found[2]);
        open = asFunction<siusbxp::OpenFn>(found[3]);
        write = asFunction<siusbxp::WriteFn>(found[4]);
        read = asFunction<siusbxp::ReadFn>(found[5]);
        close = asFunction<siusbxp::CloseFn>(found[6]);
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

BoardLock* DynamicUsbLibrary::requestLock(const std::string& serial) {
    const std::lock_guard<std::mutex> guard(locksGuard_);
    std::unique_ptr<BoardLock>& lock = locks_[serial];
    if (!lock) lock = std::make_unique<BoardLock>(BoardLock::kDefaultWait, BoardLock::nameFor(serial));
    return lock.get();
}

bool DynamicUsbLibrary::loaded() {
    return impl_->ensureLoaded();
}

UsbCallStatus DynamicUsbLibrary::GetNumDevices(std::uint32_t* numDevices) {
    if (!impl_->ensureLoaded()) {
        if (numDevices) *numDevices = 0;
        return kLibraryNotLoadedStatus;
    }
    // Counts reach the library by address as DWORDs, on Windows a type of their own (unsigned long) of
    // our 32 bits: each call copies the caller's preset in and the library's value back out.
    Dword n = numDevices ? *numDevices : 0;
    const UsbCallStatus status = impl_->getNumDevices(numDevices ? &n : nullptr);
    if (numDevices) *numDevices = n;
    return status;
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
    Dword n = written ? *written : 0;
    const UsbCallStatus status = impl_->write(toSiHandle(handle), const_cast<std::uint8_t*>(buffer), count,
                                              written ? &n : nullptr, asOverlapped(overlapped));
    if (written) *written = n;
    return status;
}

UsbCallStatus DynamicUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                      std::uint32_t* read, void* overlapped) {
    if (!impl_->ensureLoaded()) {
        if (read) *read = 0;
        return kLibraryNotLoadedStatus;
    }
    Dword n = read ? *read : 0;
    const UsbCallStatus status =
        impl_->read(toSiHandle(handle), buffer, count, read ? &n : nullptr, asOverlapped(overlapped));
    if (read) *read = n;
    return status;
}

UsbCallStatus DynamicUsbLibrary::Close(UsbHandle handle) {
    // A close before any other call cannot concern a handle of the library, so it does not load it:
    // closing the window of a program that never talked to the board must not complain about the library.
    if (impl_->state == Impl::State::NotTried) return kLibraryNotLoadedStatus;
    if (!impl_->ensureLoaded()) return kLibraryNotLoadedStatus;
    return impl_->close(toSiHandle(handle));
}

}  // namespace boardlink
