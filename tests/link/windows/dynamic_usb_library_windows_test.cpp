// The run-time loader on Windows, against DLLs built with the same toolchain: the stand-in SiUSBXp.dll
// beside this program, seven DLLs that each lack one function, a file that is not a DLL, and copies
// planted where the loader must never look (the current directory, a folder on PATH).
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/loader_expectations.h"
#include "link/recording_notice.h"
#include "stand_in_state.h"

namespace boardlink {
namespace {

/// UTF-16 to UTF-8, written out here so the loader's own conversion is checked against something else.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring moduleFile(HMODULE module) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring programFolder() {
    const std::wstring exe = moduleFile(nullptr);
    return exe.substr(0, exe.find_last_of(L'\\'));
}

bool samePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

/// A fresh folder under %TEMP%, removed with what was copied into it.
class TempFolder {
  public:
    explicit TempFolder(const std::wstring& name) {
        static int serial = 0;
        std::wstring temp(MAX_PATH + 1, L'\0');
        temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
        path_ = temp + L"pll-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) +
                L"-" + name;
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const auto& f : files_) DeleteFileW(f.c_str());
        RemoveDirectoryW(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    /// Copies `from` into the folder as `name`; returns the copy's full path.
    std::wstring copy(const std::wstring& from, const std::wstring& name) {
        const std::wstring to = path_ + L"\\" + name;
        EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << utf8(to);
        files_.push_back(to);
        return to;
    }

  private:
    std::wstring path_;
    std::vector<std::wstring> files_;
};

class ScopedCurrentFolder {
  public:
    explicit ScopedCurrentFolder(const std::wstring& folder) {
        old_.resize(GetCurrentDirectoryW(0, nullptr));
        old_.resize(GetCurrentDirectoryW(static_cast<DWORD>(old_.size()), old_.data()));
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~ScopedCurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }

  private:
    std::wstring old_;
};

class ScopedPathFront {
  public:
    explicit ScopedPathFront(const std::wstring& folder) {
        old_.resize(GetEnvironmentVariableW(L"PATH", nullptr, 0));
        old_.resize(GetEnvironmentVariableW(L"PATH", old_.data(), static_cast<DWORD>(old_.size())));
        SetEnvironmentVariableW(L"PATH", (folder + L";" + old_).c_str());
    }
    ~ScopedPathFront() { SetEnvironmentVariableW(L"PATH", old_.c_str()); }

  private:
    std::wstring old_;
};

/// Sets the thread's error mode for the test and puts the old one back after it.
class ScopedThreadErrorMode {
  public:
    explicit ScopedThreadErrorMode(DWORD mode) { SetThreadErrorMode(mode, &old_); }
    ~ScopedThreadErrorMode() { SetThreadErrorMode(old_, nullptr); }

  private:
    DWORD old_ = 0;
};

bool isLoaded(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

/// What the stand-in SiUSBXp.dll has seen; it must be loaded.
const StandInState& standIn() {
    const HMODULE module = GetModuleHandleW(L"SiUSBXp.dll");
    const auto state = module ? reinterpret_cast<StandInStateFunction>(reinterpret_cast<std::uintptr_t>(
                                    GetProcAddress(module, kStandInStateFunction)))
                              : nullptr;
    if (!state) {
        ADD_FAILURE() << "the stand-in is not loaded";
        static const StandInState none{};
        return none;
    }
    return *state();
}

/// The system's text for `code` as a user reads it: the file in place of %1, no line break, in UTF-8.
std::string systemText(DWORD code, const std::wstring& file) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text(buffer, n);
    LocalFree(buffer);
    if (const auto at = text.find(L"%1"); at != std::wstring::npos) text.replace(at, 2, file);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return utf8(text);
}

bool systemLanguageIsRussian() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
}

enum StandInFunction { GetNumDevicesFn, GetProductStringFn, SetTimeoutsFn, OpenFn, WriteFn, ReadFn, CloseFn };

TEST(WindowsUsbLibrary, LoadsTheDllBesideTheProgramAndForwardsEveryOperation) {
    const ScopedThreadErrorMode threadMode(0);
    const UINT processMode = GetErrorMode();
    std::vector<LoadFailure> failures;
    {
        DynamicUsbLibrary usb(defaultUsbLibraryName(), [&](const LoadFailure& f) { failures.push_back(f); });
        EXPECT_FALSE(isLoaded(L"SiUSBXp.dll"));
        usb.Close(0);  // a close before anything else has nothing of the library's to close
        EXPECT_FALSE(isLoaded(L"SiUSBXp.dll"));

        std::uint32_t count = 0;
        ASSERT_EQ(usb.GetNumDevices(&count), 0);
        ASSERT_TRUE(isLoaded(L"SiUSBXp.dll"));
        EXPECT_TRUE(
            samePath(moduleFile(GetModuleHandleW(L"SiUSBXp.dll")), programFolder() + L"\\SiUSBXp.dll"));
        EXPECT_EQ(count, 1u);
        std::array<char, kProductStringBufferSize> product{};
        EXPECT_EQ(usb.GetProductString(0, product.data(), 0), 0);
        EXPECT_STREQ(product.data(), "STAND-IN-1");
        EXPECT_EQ(usb.SetTimeouts(10000, 9000), 0);
        UsbHandle handle = 1;
        ASSERT_EQ(usb.Open(0, &handle), 0);
        EXPECT_EQ(handle, kStandInHandle);  // all of it, the bits above 32 included
        const std::array<std::uint8_t, 16> request{0x8F, 0xE0, 0x00, 0x0C, 4,  5,  6,  7,
                                                   8,    9,    10,   11,   12, 13, 14, 15};
        std::uint32_t written = 0;
        EXPECT_EQ(usb.Write(handle, request.data(), 16, &written, nullptr), 0);
        EXPECT_EQ(written, 16u);
        std::array<std::uint8_t, 16> reply{};
        std::uint32_t read = 0;
        EXPECT_EQ(usb.Read(handle, reply.data(), 16, &read, nullptr), 0);
        EXPECT_EQ(read, 16u);
        EXPECT_EQ(reply[3], 0x0C);
        EXPECT_EQ(reply[15], 0xDF);
        EXPECT_EQ(usb.Close(handle), 0);
        EXPECT_NE(usb.Close(handle), 0);  // the library's own answer for a closed handle comes through

        const StandInState& s = standIn();
        EXPECT_EQ(s.violations, 0u) << s.lastViolation;
        EXPECT_EQ(s.calls[GetNumDevicesFn], 1u);
        EXPECT_EQ(s.calls[GetProductStringFn], 1u);
        EXPECT_EQ(s.calls[SetTimeoutsFn], 1u);
        EXPECT_EQ(s.calls[OpenFn], 1u);
        EXPECT_EQ(s.calls[WriteFn], 1u);
        EXPECT_EQ(s.calls[ReadFn], 1u);
        EXPECT_EQ(s.calls[CloseFn], 2u);
        EXPECT_EQ(s.readTimeout, 10000u);
        EXPECT_EQ(s.writeTimeout, 9000u);
        EXPECT_EQ(s.handleIn, 1u);
        EXPECT_EQ(s.lastHandle, kStandInHandle);
        EXPECT_EQ(std::vector<std::uint8_t>(s.lastWrite, s.lastWrite + 16),
                  std::vector<std::uint8_t>(request.begin(), request.end()));
        // While the DLL was being loaded, a failure could not have raised a system error box...
        EXPECT_EQ(s.errorModeAtLoad & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
                  DWORD{SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX});
        // ...and afterwards the thread's and the process's modes are as they were.
        EXPECT_EQ(GetThreadErrorMode(), 0u);
        EXPECT_EQ(GetErrorMode(), processMode);
        EXPECT_TRUE(usb.loaded());
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(isLoaded(L"SiUSBXp.dll"));  // released with the loader
}

TEST(WindowsUsbLibrary, BoardLinkCallsTheDllWithThePlatformsArguments) {
    DynamicUsbLibrary usb;
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};

    ASSERT_TRUE(link.OpenBoardConnection());
    EXPECT_EQ(link.DeviceHandle, kStandInHandle);
    EXPECT_EQ(link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x84, 0x06, 0x48}), Sent::Yes);
    link.CloseBoardConnection();
    std::string b1, b2, b3;
    ASSERT_TRUE(link.ReadRegisterWord(0x0A, b1, b2, b3));
    EXPECT_EQ(b1 + b2 + b3, "A1B20A");
    link.Unload();

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(end.exitCodes.empty());
    const StandInState& s = standIn();
    // Every handle, count, index, option and overlapped argument was what the library expects.
    EXPECT_EQ(s.violations, 0u) << s.lastViolation;
    EXPECT_EQ(s.productIndex, 0u);
    EXPECT_EQ(s.productOptions, 0u);
    EXPECT_EQ(s.readTimeout, 10000u);
    EXPECT_EQ(s.writeTimeout, 10000u);
    EXPECT_EQ(s.openDevice, 0u);
    EXPECT_EQ(s.handleIn, 1u);
    EXPECT_EQ(s.lastHandle, kStandInHandle);
    // Two brackets, a packet with its own presence check, a read-back, and the unload's close.
    EXPECT_EQ(s.calls[GetNumDevicesFn], 3u);
    EXPECT_EQ(s.calls[OpenFn], 2u);
    EXPECT_EQ(s.calls[WriteFn], 2u);
    EXPECT_EQ(s.calls[ReadFn], 1u);
    EXPECT_EQ(s.calls[CloseFn], 3u);
    EXPECT_EQ(s.lastWrite[0], 0x8F);
    EXPECT_EQ(s.lastWrite[3], 0x0A);
}

TEST(WindowsUsbLibrary, AbsolutePathThroughCyrillicFoldersIsLoaded) {
    TempFolder folder(L"Плата 5712ВЧ6Р");
    const std::wstring dll = folder.copy(programFolder() + L"\\SiUSBXp.dll", L"SiUSBXp.dll");
    std::vector<LoadFailure> failures;
    {
        DynamicUsbLibrary usb(utf8(dll), [&](const LoadFailure& f) { failures.push_back(f); });
        std::uint32_t count = 0;
        EXPECT_EQ(usb.GetNumDevices(&count), 0);
        ASSERT_TRUE(isLoaded(L"SiUSBXp.dll"));
        EXPECT_TRUE(samePath(moduleFile(GetModuleHandleW(L"SiUSBXp.dll")), dll));
    }
    EXPECT_TRUE(failures.empty()) << failures[0].systemText;
}

// A DLL of the library's name left in the current folder or in a folder on PATH must not be loaded:
// anybody can put a file there, and the program would run its code.
struct PlantCase {
    const char* name;
    bool inCurrentFolder;
    bool onPath;
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedDll : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedDll, IsNeverLoaded) {
    // Its name is not found beside this program, which is where the loader must look.
    const std::wstring name = L"SiUSBXpPlanted.dll";
    ASSERT_EQ(GetFileAttributesW((programFolder() + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
    TempFolder plant(L"plant");
    TempFolder elsewhere(L"elsewhere");
    plant.copy(programFolder() + L"\\SiUSBXp.dll", name);
    const ScopedCurrentFolder current(GetParam().inCurrentFolder ? plant.path() : elsewhere.path());
    const ScopedPathFront path(GetParam().onPath ? plant.path() : elsewhere.path());

    std::vector<LoadFailure> failures;
    {
        DynamicUsbLibrary usb(utf8(name), [&](const LoadFailure& f) { failures.push_back(f); });
        std::uint32_t count = 0;
        EXPECT_NE(usb.GetNumDevices(&count), 0);
        EXPECT_FALSE(isLoaded(name.c_str()))
            << "loaded from " << utf8(moduleFile(GetModuleHandleW(name.c_str())));
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].function, "");
    EXPECT_EQ(failures[0].systemText, systemText(ERROR_MOD_NOT_FOUND, name));

    // The plant is where the ordinary search order looks; otherwise the check above would prove nothing.
    const HMODULE planted = LoadLibraryW(name.c_str());
    EXPECT_NE(planted, nullptr) << "the ordinary search did not find the plant either";
    if (planted) FreeLibrary(planted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedDll,
                         ::testing::Values(PlantCase{"CurrentFolderOnly", true, false},
                                           PlantCase{"PathOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const wchar_t* file;   ///< as the loader is given it; a folder of its own is made for "{temp}"
    const char* function;  ///< the missing function, or "" when the file itself failed
    DWORD systemError;     ///< whose text the message must carry
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class UnusableLibrary : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnusableLibrary, IsReportedOnceAndTheBoardCountsAbsent) {
    const FailureCase& c = GetParam();
    TempFolder folder(L"Папка платы");
    std::wstring file = c.file;
    if (file.starts_with(L"{temp}")) file.replace(0, 6, folder.path());
    const ScopedThreadErrorMode threadMode(0);

    std::vector<LoadFailure> failures;
    DynamicUsbLibrary usb(utf8(file), [&](const LoadFailure& f) { failures.push_back(f); });
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};
    EXPECT_FALSE(link.OpenBoardConnection());
    link.CloseBoardConnection();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kMsgDeviceNotFound});
    EXPECT_TRUE(end.exitCodes.empty());
    expectEveryOperationFails(usb);
    EXPECT_EQ(GetThreadErrorMode(), 0u);

    ASSERT_EQ(failures.size(), 1u);  // no second try in this run
    const LoadFailure& f = failures[0];
    EXPECT_EQ(f.library, utf8(file));
    EXPECT_EQ(f.function, c.function);
    EXPECT_EQ(f.systemText, systemText(c.systemError, file));
    EXPECT_EQ(f.systemText.find("%1"), std::string::npos) << f.systemText;
    if (systemLanguageIsRussian()) {
        // A Cyrillic system text, so the conversion to UTF-8 was really exercised.
        EXPECT_NE(f.systemText.find("\xD0"), std::string::npos) << f.systemText;
    }
    const std::string message = loadFailureMessage(f);
    EXPECT_NE(message.find("«" + utf8(file) + "»"), std::string::npos) << message;
    if (*c.function) {
        EXPECT_NE(message.find(std::string("нет функции ") + c.function), std::string::npos) << message;
    }
    EXPECT_NE(message.find(": " + f.systemText), std::string::npos) << message;
    EXPECT_EQ(f.systemText.find_first_of("\r\n"), std::string::npos) << f.systemText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableLibrary,
    ::testing::Values(FailureCase{"MissingDll", L"SiUSBXpMissing.dll", "", ERROR_MOD_NOT_FOUND},
                      FailureCase{"MissingDllInACyrillicFolder", L"{temp}\\SiUSBXp.dll", "",
                                  ERROR_MOD_NOT_FOUND},
                      FailureCase{"DllWithoutSiGetNumDevices", L"SiUSBXpWithoutSI_GetNumDevices.dll",
                                  "SI_GetNumDevices", ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiGetProductString", L"SiUSBXpWithoutSI_GetProductString.dll",
                                  "SI_GetProductString", ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiSetTimeouts", L"SiUSBXpWithoutSI_SetTimeouts.dll",
                                  "SI_SetTimeouts", ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiOpen", L"SiUSBXpWithoutSI_Open.dll", "SI_Open",
                                  ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiWrite", L"SiUSBXpWithoutSI_Write.dll", "SI_Write",
                                  ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiRead", L"SiUSBXpWithoutSI_Read.dll", "SI_Read",
                                  ERROR_PROC_NOT_FOUND},
                      FailureCase{"DllWithoutSiClose", L"SiUSBXpWithoutSI_Close.dll", "SI_Close",
                                  ERROR_PROC_NOT_FOUND},
                      FailureCase{"FileThatIsNotADll", L"SiUSBXpNotADll.dll", "", ERROR_BAD_EXE_FORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boardlink
