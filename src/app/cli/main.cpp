// pll-ctl: the program around cli::run, with the process's streams and the run-time loaded USB library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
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

#ifdef _WIN32
/// The arguments in UTF-8, as the rest of the program takes them. The narrow argv holds them in the
/// ANSI code page (1251 on a Russian Windows), so a Cyrillic file name would arrive misspelt, and a
/// character outside that code page not at all.
std::vector<std::string> utf8Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The messages are UTF-8; the console shows them as such only when told.
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::ios::sync_with_stdio(false);
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = utf8Arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    cli::Environment env{std::cout, std::cerr, stderrIsTerminal()};
#ifdef _WIN32
    // `apply -` reads a profile file byte for byte.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    env.in = &std::cin;
    const int code = cli::run(args, env);
    std::cout.flush();
    std::cerr.flush();
    return code;
}
