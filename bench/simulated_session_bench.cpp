// A long session on the simulated board, as `./run --simulate` or a script on the simulated board runs
// it: the memory in use after the first 100 presses of the window's buttons (or requests to the
// operations layer) against the memory after the whole session. A program's simulated board keeps no
// record of its calls, so the two should stay within a few hundred KiB of each other; the same session
// on a board that records every call (as a test's does) shows what an unbounded record costs.
// The figures are the counters; the time is only how long the session took.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_sinks.h"
#include "chip/plans.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "ops/operations.h"
#include "ops/request.h"
#include "panel/panel_logic.h"

namespace {

using benchsinks::CountedMessages;
using benchsinks::NotedProgramEnd;

/// Bytes the allocator has handed out and not had back, the large blocks it maps on their own included.
double heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

/// The process's resident set, in bytes.
double residentSet() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &kib) == 1) return static_cast<double>(kib) * 1024;
    }
    return 0;
}

constexpr int kFirst = 100;
constexpr double kKiB = 1024;

/// Runs `step(i)` `total` times and reports the growth of the heap and of the resident set from the
/// kFirst-th step to the last.
template <class Step>
void session(benchmark::State& state, int total, Step step, const CountedMessages& messages,
             const NotedProgramEnd& programEnd) {
    double heapFirst = 0, heapLast = 0, rssFirst = 0, rssLast = 0;
    for (auto _ : state) {
        for (int i = 0; i < total; ++i) {
            step(i);
            if (i + 1 == kFirst) {
                heapFirst = heapInUse();
                rssFirst = residentSet();
            }
        }
        heapLast = heapInUse();
        rssLast = residentSet();
    }
    if (messages.count != 0 || programEnd.ended) {
        state.SkipWithError("a step showed a message or ended the program");
        return;
    }
    state.counters["heap_after_100_KiB"] = heapFirst / kKiB;
    state.counters["heap_growth_KiB"] = (heapLast - heapFirst) / kKiB;
    state.counters["rss_after_100_KiB"] = rssFirst / kKiB;
    state.counters["rss_growth_KiB"] = (rssLast - rssFirst) / kKiB;
}

/// The window's logic (no toolkit) pressing "Записать данные", "Включить профиль" and the power button
/// in turn, 10,000 presses.
void BM_WindowPresses(benchmark::State& state) {
    boardlink::SimulatedBoard usb(static_cast<boardlink::CallRecord>(state.range(0)));
    CountedMessages messages;
    NotedProgramEnd programEnd;
    boardlink::BoardLink link(usb, messages, programEnd);
    panel::PanelLogic window(link, messages);
    const char* const buttons[] = {"BtnSave", "BtnAct", "BtnPWR"};
    session(
        state, 10'000, [&](int i) { window.click(buttons[i % 3]); }, messages, programEnd);
}
BENCHMARK(BM_WindowPresses)->ArgName("record")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The operations layer alone, as pll-ctl, the Python module or a server reach it: a written press, a
/// profile switched, a profile read back and the power switched, in turn, 100,000 requests.
void BM_OperationsRequests(benchmark::State& state) {
    boardlink::SimulatedBoard usb(static_cast<boardlink::CallRecord>(state.range(0)));
    CountedMessages messages;
    NotedProgramEnd programEnd;
    boardlink::BoardLink link(usb, messages, programEnd);
    ops::Operations operations(link, messages);
    const chip::WriteDataPlan plan = chip::PlanWriteData(ops::defaultInputs(), chip::Mode::Fixed, ',');
    bool failed = false;
    session(
        state, 100'000,
        [&](int i) {
            ops::Outcome o;
            switch (i % 4) {
                case 0:
                    o = operations.writeData(plan);
                    break;
                case 1:
                    o = operations.activateProfile(i % 32);
                    break;
                case 2:
                    o = operations.readProfile(i % 32, 0, [](std::uint8_t, const auto&) {});
                    break;
                default:
                    o = operations.power(i % 8 == 3);
                    break;
            }
            failed = failed || !o.ok();
        },
        messages, programEnd);
    if (failed) state.SkipWithError("a request failed");
}
BENCHMARK(BM_OperationsRequests)
    ->ArgName("record")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
