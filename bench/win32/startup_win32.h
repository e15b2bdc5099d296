#pragma once
// What the two start-up programs of startup_win32_bench share: the end of the start (every message
// the showing raised handled, the window painted), its report of the memory it took, and the end of
// the process.
#include <windows.h>
// psapi.h after windows.h; version 2 takes GetProcessMemoryInfo from kernel32.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <string>

namespace startupwin32 {

/// Handles every message the start has queued, the first paint among them, then writes the
/// process's peak working set in KiB to its standard output (Wine tells the driver nothing of a
/// process that has ended) and ends the process there, exit code 0, its window still up: what is timed
/// is the start. Both programs end alike, as a process's end leaves its windows to the system; the
/// full program's destructors would otherwise tear its thirty windows down one by one first (some 500
/// requests to Wine's server), the cost of closing the window, not of showing it.
[[noreturn]] inline void settleAndEnd() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const std::string kib = std::to_string(memory.PeakWorkingSetSize / 1024) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kib.data(), static_cast<DWORD>(kib.size()), &written, nullptr);
    ExitProcess(0);
}

}  // namespace startupwin32
