// A profile file of all 32 profiles written to the simulated board, as pll-ctl apply does it: one
// connection and one presence check for the file, then every packet straight out. Beside it the same
// 32 presses the window's way, each its own connection with a presence check before every packet.
// Two figures per run: library calls per packet (target for apply: at most 1.05) and the program's
// own time per packet, simulated board included (target: under 20 us). The validation of the file
// and the plans' arithmetic are inside the measured time.
#include <benchmark/benchmark.h>

#include <string>

#include "chip/plans.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "ops/batch.h"
#include "ops/operations.h"
#include "ops/profile_file.h"
#include "ops/request.h"

namespace {

class QuietMessages final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string&, const std::string& = {}) override { ++count; }
    int count = 0;
};

class NotedEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int) override { ended = true; }
    bool ended = false;
};

/// 32 fixed-frequency plans, a different output frequency in each profile.
ops::ProfileFile thirtyTwoPlans() {
    std::string json = R"({"format": "pll5712-profiles", "version": 1, "profiles": [)";
    for (int p = 0; p < 32; ++p) {
        json += (p ? "," : "") + std::string(R"({"profile": )") + std::to_string(p) +
                R"(, "plan": {"fout": ")" + std::to_string(2400 + 10 * p) + ",5\"}}";
    }
    json += "]}";
    return *ops::parseProfileFile(json).file;
}

struct Counts {
    std::size_t calls = 0, packets = 0;
};

Counts countOf(const boardlink::SimulatedBoard& board) {
    Counts c;
    c.calls = board.calls().size();
    for (const auto& call : board.calls())
        c.packets += call.op == boardlink::UsbOp::Write && call.status == 0;
    return c;
}

void report(benchmark::State& state, const Counts& last, bool failed) {
    if (failed || last.packets != 32 * 11) {
        state.SkipWithError(
            ("the last run sent " + std::to_string(last.packets) + " packets, not 352").c_str());
        return;
    }
    state.counters["calls_per_packet"] = static_cast<double>(last.calls) / static_cast<double>(last.packets);
    state.counters["per_packet"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * last.packets,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Apply32Profiles(benchmark::State& state) {
    const ops::ProfileFile file = thirtyTwoPlans();
    boardlink::SimulatedBoard usb{boardlink::CallRecord::On};
    QuietMessages messages;
    NotedEnd end;
    boardlink::BoardLink link(usb, messages, end);
    ops::Operations operations(link, messages);
    bool failed = false;
    for (auto _ : state) {
        usb.clearCalls();
        const ops::ApplyResult r = ops::apply(file, operations);
        failed |= !r.outcome.ok();
    }
    report(state, countOf(usb), failed || messages.count > 0 || end.ended);
}

void BM_WindowPath32Presses(benchmark::State& state) {
    const ops::ProfileFile file = thirtyTwoPlans();
    boardlink::SimulatedBoard usb{boardlink::CallRecord::On};
    QuietMessages messages;
    NotedEnd end;
    boardlink::BoardLink link(usb, messages, end);
    ops::Operations operations(link, messages);
    bool failed = false;
    for (auto _ : state) {
        usb.clearCalls();
        // The plans are computed on every press, as the window computes them.
        for (const ops::ProfileEntry& e : file.profiles) {
            auto given = e.plan;
            given.emplace_back("profile", std::to_string(e.profile));
            const ops::RequestResult r = ops::makeRequest(given);
            failed |=
                !operations.writeData(chip::PlanWriteData(r.request->inputs, r.request->mode, ',')).ok();
        }
    }
    report(state, countOf(usb), failed || messages.count > 0 || end.ended);
}

}  // namespace

BENCHMARK(BM_Apply32Profiles);
BENCHMARK(BM_WindowPath32Presses);
