// pll-panel.exe [--simulate] [--trace FILE] [--board SERIAL] [PROFILE_FILE]: the native Windows window on
// SiUSBXp.dll (device 0, or the board of that serial number, else PLL_BOARD's), or on the simulated board
// for people without one; a profile file named opens in it at the start.
#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/trace_stream.h"
#include "app/win32/win32_notice.h"
#include "app/win32/win32_panel.h"
#include "app/win32/win32_text.h"
#include "link/board_choice.h"
#include "link/board_link.h"
#include "panel/window_messages.h"
#include "pll_version.h"

namespace {

constexpr const char* kHelp =
    "Использование: pll-panel [--simulate] [--trace ФАЙЛ] [--board SERIAL] [ФАЙЛ_ПРОФИЛЕЙ]\n"
    "Окно управления отладочной платой микросхемы ФАПЧ 5712ВЧ6Р.\n"
    "\n"
    "  ФАЙЛ_ПРОФИЛЕЙ   открыть файл профилей (как pll-ctl apply его читает) при запуске\n"
    "  --simulate      работать с моделью платы вместо платы на USB; каждый пакет (TX) и ответ (RX)\n"
    "                  пишутся в stderr, если он перенаправлен (pll-panel --simulate 2> trace.txt),\n"
    "                  у окна нет консоли\n"
    "  --trace ФАЙЛ    с --simulate: писать те же строки ещё и в ФАЙЛ (UTF-8)\n"
    "  --board SERIAL  работать с платой этого серийного номера (список — pll-ctl boards); без него —\n"
    "                  переменная окружения PLL_BOARD, без неё — первая плата\n"
    "  --version       показать версию и выйти\n"
    "  -h, --help      показать справку и выйти\n";

/// The arguments in UTF-8, from wmain's UTF-16 ones: the narrow argv holds them in the ANSI code page,
/// where a Cyrillic file name would arrive misspelt.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(win32face::utf8(argv[i]));
    return args;
}

/// True where the starter gave the program a standard handle (a shell's redirection or pipe): a
/// window program started from Explorer has none.
bool hasStandardHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

/// Help and version go to stdout where there is one; a window program started without one shows
/// them in a box instead.
int tell(const std::string& text, int exitCode, bool isError = false) {
    if (hasStandardHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
        (isError ? std::cerr : std::cout) << text << std::flush;
    } else {
        MessageBoxW(nullptr, win32face::wide(text).c_str(), win32face::wide(boardlink::kAppTitle).c_str(),
                    MB_OK);
    }
    return exitCode;
}

}  // namespace

// wmain: the C runtime splits the command line as CommandLineToArgvW does, without loading shell32 at
// start for it.
int wmain(int argc, wchar_t** argv) {
    bool simulate = false;
    std::string tracePath;
    std::optional<std::string> serial;
    std::optional<std::string> profileFile;
    const std::vector<std::string> args = utf8Arguments(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--simulate") {
            simulate = true;
        } else if (args[i] == "--trace" && i + 1 < args.size()) {
            tracePath = args[++i];
        } else if (args[i] == "--board" && i + 1 < args.size()) {
            serial = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            return tell(kHelp, 0);
        } else if (args[i] == "--version") {
            return tell(std::string("pll-panel ") + pll::kVersionText + "\n", 0);
        } else if (!profileFile && (args[i].empty() || args[i][0] != '-')) {
            profileFile = args[i];
        } else {
            return tell("pll-panel: неизвестный аргумент «" + args[i] + "»\n" + kHelp, 2, true);
        }
    }
    if (!tracePath.empty() && !simulate) {
        return tell(std::string("pll-panel: --trace пишет только пакеты модели платы (--simulate)\n") + kHelp,
                    2, true);
    }

    win32face::Win32MessageSink messages;
    // One box per press: a missing library is said once, not again as an absent board.
    panel::WindowMessages windowMessages(messages);
    win32face::ProcessProgramEnd programEnd;
    win32face::TeeBuffer traceBuffer;
    std::ostream trace(&traceBuffer);
    std::ofstream traceFile;
    if (simulate) {
        if (hasStandardHandle(STD_ERROR_HANDLE)) traceBuffer.add(std::cerr);
        if (!tracePath.empty()) {
            traceFile.open(std::filesystem::path(win32face::wide(tracePath)),
                           std::ios::binary | std::ios::trunc);
            if (!traceFile) {
                return tell("pll-panel: не удалось открыть файл «" + tracePath + "» для записи\n", 1, true);
            }
            traceBuffer.add(traceFile);
        }
    }
    boardlink::ChosenBoard chosen(
        simulate,
        [&windowMessages](const boardlink::LoadFailure& failure) { windowMessages.libraryFailed(failure); },
        traceBuffer.empty() ? nullptr : &trace);
    boardlink::BoardLink board(chosen.usb(), windowMessages, programEnd,
                               boardlink::chosenSerial(serial, simulate));

    // The common controls of version 6, which the program's manifest asks for (the system's visual
    // styles): registered before the first control is made, as Windows before Vista requires.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Screen readers get the controls' names and states through COM (WM_GETOBJECT).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 0;
    {
        win32face::Win32Panel window(GetModuleHandleW(nullptr), board, windowMessages);
        window.runRequestsOnWorker();
        // «Плата» lists what `pll-ctl boards` lists.
        window.logic().setBoardSource([&chosen] { return chosen.boards(); });
        messages.setOwner(window.handle());
        window.show(SW_SHOWDEFAULT);
        if (profileFile) window.logic().openFile(*profileFile);
        exitCode = window.run();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return exitCode;
}
