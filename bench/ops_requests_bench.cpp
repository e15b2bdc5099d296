// The operations layer on its own, as every face reaches it: "Записать данные" for a computed press
// (eleven packets), "Включить профиль" (one packet) and "Считать профиль" (two selection words and
// twelve read-backs), each opening and closing the simulated board as the window does, with the
// presence check before every packet. The figure is the time per packet; it is the floor the Python
// module's own overhead is measured against (bench/python_overhead_bench.py).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_sinks.h"
#include "chip/plans.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "ops/operations.h"
#include "ops/request.h"

namespace {

using benchsinks::CountedMessages;
using benchsinks::NotedProgramEnd;

struct Rig {
    boardlink::SimulatedBoard usb;
    CountedMessages messages;
    NotedProgramEnd programEnd;
    boardlink::BoardLink link{usb, messages, programEnd};
    ops::Operations operations{link, messages};
};

/// Runs `request` (which returns the Outcome) in the loop; time per packet, the packets the outcome
/// counts plus `extraPackets` (read-back requests, which it does not).
template <class Request>
void perPacket(benchmark::State& state, Request request, int extraPackets = 0) {
    Rig rig;
    int packets = 0;
    for (auto _ : state) {
        const ops::Outcome o = request(rig.operations);
        if (!o.ok()) {
            state.SkipWithError(("request not done: " + o.message).c_str());
            return;
        }
        packets = o.sent + extraPackets;
    }
    state.counters["per_packet"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * packets,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteData(benchmark::State& state) {
    const chip::WriteDataPlan plan = chip::PlanWriteData(ops::defaultInputs(), chip::Mode::Fixed, ',');
    perPacket(state, [&](ops::Operations& o) { return o.writeData(plan); });
}
BENCHMARK(BM_WriteData);

void BM_ActivateProfile(benchmark::State& state) {
    perPacket(state, [](ops::Operations& o) { return o.activateProfile(5); });
}
BENCHMARK(BM_ActivateProfile);

void BM_ReadProfile(benchmark::State& state) {
    perPacket(
        state, [](ops::Operations& o) { return o.readProfile(5, 0, [](std::uint8_t, const auto&) {}); }, 12);
}
BENCHMARK(BM_ReadProfile);

}  // namespace
