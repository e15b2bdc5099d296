// Start-up cost of the Win32 window against a floor window, measured on whole processes under the
// same Windows (Wine here): startup_win32_full.exe (simulated board, board link, the window's logic
// and pll-panel.exe's window, first paint, exit) and startup_win32_floor.exe (a window of the same
// size with five controls). Runs them alternately, times each from CreateProcess to its end, takes
// the peak working set each reports, then prints the medians, the ratios full/floor and whether the
// targets (time <= 1.25, memory <= 1.15) are met. It is a measurement: a missed target is reported, not failed on;
// only a child that does not start or ends with another code than 0 is an error.
//
//   startup_win32_bench.exe [--runs N]
// Under Wine it needs a display:
//   xvfb-run -a sh -c 'PLL_WINE_DISPLAY=$DISPLAY build-mingw/wine-run startup_win32_bench.exe'
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kTimeTarget = 1.25;
constexpr double kMemoryTarget = 1.15;

struct Sample {
    double ms = 0;
    double kib = 0;
};

std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + name;
}

std::optional<Sample> runOnce(const std::wstring& program) {
    // The child writes its peak working set to its standard output, a pipe read once it has ended.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    const auto start = std::chrono::steady_clock::now();
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        std::fwprintf(stderr, L"could not start %ls (error %lu)\n", program.c_str(), GetLastError());
        CloseHandle(readEnd);
        return std::nullopt;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const auto end = std::chrono::steady_clock::now();
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    char text[32] = {};
    DWORD got = 0;
    ReadFile(readEnd, text, sizeof text - 1, &got, nullptr);
    CloseHandle(readEnd);
    if (exitCode != 0) {
        std::fwprintf(stderr, L"%ls ended with exit code %lu\n", program.c_str(), exitCode);
        return std::nullopt;
    }
    return Sample{std::chrono::duration<double, std::milli>(end - start).count(), std::atof(text)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: startup_win32_bench [--runs N]\n");
            return 2;
        }
    }
    const std::wstring full = besideThisProgram(L"startup_win32_full.exe");
    const std::wstring floor = besideThisProgram(L"startup_win32_floor.exe");
    // One run of each first, not counted: the first start of a program loads its files from disk.
    if (!runOnce(full) || !runOnce(floor)) return 1;
    std::vector<double> fullMs, floorMs, fullKib, floorKib;
    for (int i = 0; i < runs; ++i) {
        // Alternately, so a machine that slows down or speeds up weighs on both alike.
        const auto a = runOnce(full);
        const auto b = runOnce(floor);
        if (!a || !b) return 1;
        fullMs.push_back(a->ms);
        fullKib.push_back(a->kib);
        floorMs.push_back(b->ms);
        floorKib.push_back(b->kib);
    }
    const double timeRatio = median(fullMs) / median(floorMs);
    const double memoryRatio = median(fullKib) / median(floorKib);
    std::printf("Win32 window start-up, medians of %d alternate runs\n", runs);
    std::printf("  %-8s %10s %12s\n", "", "time, ms", "peak, KiB");
    std::printf("  %-8s %10.1f %12.0f\n", "full", median(fullMs), median(fullKib));
    std::printf("  %-8s %10.1f %12.0f\n", "floor", median(floorMs), median(floorKib));
    std::printf("  ratio    %10.2f %12.2f\n", timeRatio, memoryRatio);
    std::printf("time ratio %.2f: target <= %.2f %s\n", timeRatio, kTimeTarget,
                timeRatio <= kTimeTarget ? "met" : "MISSED");
    std::printf("memory ratio %.2f: target <= %.2f %s\n", memoryRatio, kMemoryTarget,
                memoryRatio <= kMemoryTarget ? "met" : "MISSED");
    return 0;
}
