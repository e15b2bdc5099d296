// pll-ctl: the program around cli::run, with the process's streams and the run-time loaded USB library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "link/board_link.h"
#include "link/dynamic_usb_library.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The messages are UTF-8; the console shows them as such only when told.
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    cli::Environment env{std::cout, std::cerr, stderrIsTerminal(),
                         [](boardlink::MessageSink& messages) -> std::unique_ptr<boardlink::UsbLibrary> {
                             return std::make_unique<boardlink::DynamicUsbLibrary>(
                                 boardlink::defaultUsbLibraryName(),
                                 [&messages](const boardlink::LoadFailure& f) {
                                     messages.showMessage(boardlink::loadFailureMessage(f));
                                 });
                         }};
    const int code = cli::run(args, env);
    std::cout.flush();
    std::cerr.flush();
    return code;
}
