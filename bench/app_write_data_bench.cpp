// "Записать данные" as a press runs it, in each of the three modes: the window's handler reads the
// controls, runs the plans, writes the corrected texts back and sends every packet through the
// board link, with the presence check before each one, to the simulated board. The figure is the
// time per packet (a press is eleven packets in fixed and LFM mode, one in DIRECT); the target is
// under 50 us per packet. Repaints are not included: no event loop runs between presses.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "app/qt/frm_main.h"
#include "bench_sinks.h"
#include "link/board_link.h"
#include "link/simulated_board.h"

namespace {

using benchsinks::CountedMessages;
using benchsinks::NotedProgramEnd;

constexpr double kTargetMicroseconds = 50;
constexpr const char* kPerPacket = "per_packet";

void writeData(benchmark::State& state, void (app::FrmMain::*enterMode)(), int packetsPerPress) {
    boardlink::SimulatedBoard usb{boardlink::CallRecord::On};
    CountedMessages messages;
    NotedProgramEnd programEnd;
    boardlink::BoardLink board(usb, messages, programEnd);
    app::FrmMain window(board, messages);
    window.show();
    (window.*enterMode)();
    QCoreApplication::processEvents();
    const int messagesBefore = messages.count;

    for (auto _ : state) {
        // The last press's calls are checked below; cleared each press, so the record stays a few
        // dozen calls long instead of growing with the iteration count.
        usb.clearCalls();
        window.BtnSave_Click();
    }

    // The last press must have been a whole, quiet one, or the figure measures something else.
    int writes = 0;
    for (const boardlink::UsbCall& c : usb.calls()) {
        if (c.op == boardlink::UsbOp::Write && c.status == 0 && c.transferred == 16) ++writes;
    }
    if (writes != packetsPerPress) {
        state.SkipWithError(
            ("a press sent " + std::to_string(writes) + " packets, not " + std::to_string(packetsPerPress))
                .c_str());
    } else if (messages.count != messagesBefore || programEnd.ended) {
        state.SkipWithError("a press showed a message or ended the program");
    }
    state.counters[kPerPacket] =
        benchmark::Counter(static_cast<double>(state.iterations()) * packetsPerPress,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteData_Fixed(benchmark::State& state) {
    writeData(state, &app::FrmMain::BtnF1_Click, 11);
}
void BM_WriteData_Lfm(benchmark::State& state) {
    writeData(state, &app::FrmMain::BtnLFM_Click, 11);
}
void BM_WriteData_Direct(benchmark::State& state) {
    writeData(state, &app::FrmMain::BtnDIRECT_Click, 1);
}

/// The usual console table, and under each run its time per packet against the target.
class PerPacketReporter final : public benchmark::ConsoleReporter {
  public:
    PerPacketReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find(kPerPacket);
            if (run.error_occurred || it == run.counters.end()) continue;
            // With repetitions, the spread rows (stddev, cv) are no time per packet.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" &&
                run.aggregate_name != "median")
                continue;
            const double us = it->second.value * 1e6;  // the inverted rate is in seconds per packet
            char line[200];
            std::snprintf(line, sizeof line, "  %s: %.2f us per packet (target under %.0f us: %s)\n",
                          run.benchmark_name().c_str(), us, kTargetMicroseconds,
                          us < kTargetMicroseconds ? "met" : "NOT met");
            GetOutputStream() << line;
        }
        GetOutputStream().flush();
    }
};

}  // namespace

BENCHMARK(BM_WriteData_Fixed);
BENCHMARK(BM_WriteData_Lfm);
BENCHMARK(BM_WriteData_Direct);

// The window needs a QApplication before its first widget, so this replaces BENCHMARK_MAIN.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(app::programStyle());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerPacketReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
