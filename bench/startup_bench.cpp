// Start-up cost of the program's window against a floor window, measured on whole processes:
// startup_full (pll-panel --simulate's start: QApplication, Qt's Russian texts, simulated board,
// board link, frmMain, first paint, exit) and
// startup_floor (the same application with a window of the same size and one widget of each kind).
// Runs them alternately, times each from fork to the moment it has shown its window (its first paint
// flushed, which the child reports through a pipe with its CLOCK_MONOTONIC reading) and to the end of
// wait4, takes its peak resident memory over its whole life from wait4's rusage, then prints the
// medians, the ratios full/floor and whether the
// targets (time ratio <= 1.10, memory ratio <= 1.10) are met, with the machine's load average
// before and after the runs. It is a measurement: a missed target
// is reported, not failed on; only a child that does not start or does not paint is an error.
//
//   startup_bench [--runs N] [--platform NAME] [--full PATH] [--floor PATH]
//
// The children get QT_QPA_PLATFORM=offscreen unless --platform says otherwise; on a virtual X
// server: xvfb-run -a -s "-screen 0 1280x1024x24" startup_bench --platform xcb
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kTimeTarget = 1.10;
constexpr double kMemoryTarget = 1.10;

struct Sample {
    double shownMs = 0;  // from fork to the moment the child has shown its window (painted and flushed)
    double ms = 0;       // from fork to the end of wait4
    double kib = 0;      // ru_maxrss is in KiB on Linux
    double cpuMs = 0;    // user + system time of the child: less swayed than wall time by a busy machine
};

struct Options {
    int runs = 15;
    std::string platform = "offscreen";
    std::string full = STARTUP_FULL_PATH;
    std::string floor = STARTUP_FLOOR_PATH;
};

/// One run of `program`; nothing when it did not end with exit code 0 (its stderr is then shown).
std::optional<Sample> runOnce(const std::string& program, const std::string& platform,
                              const std::string& errPath) {
    int report[2];
    if (pipe(report) != 0) {
        std::perror("pipe");
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (pid == 0) {
        // Qt's own chatter (the offscreen plugin's warnings) would bury the table; it is kept in
        // a file and shown only when the run fails.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        if (err >= 0) dup2(err, STDERR_FILENO);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        close(report[0]);
        setenv("STARTUP_BENCH_FD", std::to_string(report[1]).c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now();
    // The child's own clock reading at its first show: steady_clock is CLOCK_MONOTONIC here too.
    char line[32] = {};
    const ssize_t got = read(report[0], line, sizeof line - 1);
    close(report[0]);
    const long long shownNs = got > 0 ? std::atoll(line) : 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (%s %d); its error output:\n", program.c_str(),
                     WIFEXITED(status) ? "exit code" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        std::ifstream in(errPath);
        std::cerr << in.rdbuf() << std::endl;
        return std::nullopt;
    }
    if (shownNs == 0) {
        std::fprintf(stderr, "%s did not report its first show\n", program.c_str());
        return std::nullopt;
    }
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    const double startNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
    return Sample{(static_cast<double>(shownNs) - startNs) / 1e6,
                  std::chrono::duration<double, std::milli>(end - start).count(),
                  static_cast<double>(usage.ru_maxrss), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

/// The machine's load averages over 1, 5 and 15 minutes as /proc/loadavg gives them; empty where
/// there is none. Wall times swing with the load, so the figures are reported with it.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (!(in >> one >> five >> fifteen)) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
    return text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
    double shownMs, minShownMs, maxShownMs, ms, kib, cpuMs;
};

Summary summarize(const std::vector<Sample>& samples) {
    std::vector<double> shown, ms, kib, cpu;
    for (const Sample& s : samples) {
        shown.push_back(s.shownMs);
        ms.push_back(s.ms);
        kib.push_back(s.kib);
        cpu.push_back(s.cpuMs);
    }
    return {median(shown),
            *std::min_element(shown.begin(), shown.end()),
            *std::max_element(shown.begin(), shown.end()),
            median(ms),
            median(kib),
            median(cpu)};
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--runs") {
            o.runs = std::atoi(value.c_str());
            if (o.runs < 1) return false;
        } else if (arg == "--platform") {
            o.platform = value;
        } else if (arg == "--full") {
            o.full = value;
        } else if (arg == "--floor") {
            o.floor = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr
            << "usage: startup_bench [--runs N] [--platform NAME] [--full PATH] [--floor PATH]\n"
               "  --runs N         runs of each program, alternating (default 15)\n"
               "  --platform NAME  QT_QPA_PLATFORM of the children (default offscreen; xcb under xvfb-run)\n";
        return 2;
    }
    char errTemplate[] = "/tmp/startup_bench_XXXXXX";
    const int errFd = mkstemp(errTemplate);
    if (errFd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    close(errFd);
    const std::string errPath = errTemplate;

    const std::string loadBefore = loadAverage();
    // One run of each first, not counted: the first start reads the libraries and fonts from disk.
    bool ok = runOnce(o.full, o.platform, errPath) && runOnce(o.floor, o.platform, errPath);
    std::vector<Sample> full, floor;
    for (int i = 0; ok && i < o.runs; ++i) {
        // Full, floor, then floor, full: a drift of the machine's load over the runs hits both alike.
        const bool fullFirst = i % 2 == 0;
        for (int k = 0; ok && k < 2; ++k) {
            const bool isFull = (k == 0) == fullFirst;
            const auto s = runOnce(isFull ? o.full : o.floor, o.platform, errPath);
            if (s) {
                (isFull ? full : floor).push_back(*s);
            } else {
                ok = false;
            }
        }
    }
    std::remove(errPath.c_str());
    if (!ok) return 1;

    const Summary f = summarize(full), b = summarize(floor);
    const double timeRatio = f.shownMs / b.shownMs, memoryRatio = f.kib / b.kib;
    std::printf(
        "start-up to the window's first show, QT_QPA_PLATFORM=%s, %d alternated runs of each (after one "
        "warm-up run each)\n",
        o.platform.c_str(), o.runs);
    std::printf("  machine's load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(),
                loadAverage().c_str());
    std::printf(
        "                median to first show (min..max)   median peak RSS   to exit   CPU (user+sys)\n");
    for (const auto& [name, s] : {std::pair{"full window ", f}, std::pair{"floor window", b}}) {
        std::printf("  %s  %8.1f ms (%6.1f..%6.1f)        %8.1f MiB   %6.1f ms   %6.1f ms\n", name, s.shownMs,
                    s.minShownMs, s.maxShownMs, s.kib / 1024, s.ms, s.cpuMs);
    }
    std::printf("  time ratio full/floor   %.3f (target <= %.2f): %s\n", timeRatio, kTimeTarget,
                timeRatio <= kTimeTarget ? "met" : "NOT met");
    std::printf("  memory ratio full/floor %.3f (target <= %.2f): %s\n", memoryRatio, kMemoryTarget,
                memoryRatio <= kMemoryTarget ? "met" : "NOT met");
    std::printf(
        "  (for reference: to exit %.3f, CPU time %.3f; the targets are on the time to first show and peak "
        "RSS)\n",
        f.ms / b.ms, f.cpuMs / b.cpuMs);
    return 0;
}
