// What one press of "Записать данные" costs from the texts to the packets, in each mode that computes
// register words; the press itself is dominated by the USB transfers, this keeps the arithmetic honest.
#include <benchmark/benchmark.h>

#include <string>

#include "chip/plans.h"

namespace {

chip::WriteDataInputs initialInputs() {
    chip::WriteDataInputs in;
    in.fref = "50";
    in.fpd = "25";
    in.fout = "3600";
    in.dsm = "Дробный - SDM3";
    in.icp = "5 мА";
    in.pdp = "-";
    in.trig = "Запуск от МК";
    in.out = "Сигнал захвата (Lock)";
    in.recProfile = "00";
    in.dev = "10";
    in.step = "500";
    in.time = "50";
    in.repeat = "Повторять";
    in.dir = "Вверх по частоте";
    return in;
}

// Texts that make every stage work: letters and blanks to clean, a default, a fraction, LFM corrections.
chip::WriteDataInputs messyInputs() {
    chip::WriteDataInputs in = initialInputs();
    in.fref = " 50,000 МГц";
    in.fpd = "";
    in.fout = "3 601,123456789 МГц";
    in.dev = "3000";
    in.step = "30 000";
    in.time = "x.5";
    return in;
}

void run(benchmark::State& state, const chip::WriteDataInputs& in, chip::Mode mode) {
    for (auto _ : state) {
        chip::WriteDataPlan plan = chip::PlanWriteData(in, mode, ',');
        if (!plan.ok()) {
            state.SkipWithError(plan.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
}

void BM_PlanWriteData_Fixed_Initial(benchmark::State& state) {
    run(state, initialInputs(), chip::Mode::Fixed);
}
void BM_PlanWriteData_Lfm_Initial(benchmark::State& state) {
    run(state, initialInputs(), chip::Mode::Lfm);
}
void BM_PlanWriteData_Fixed_Messy(benchmark::State& state) {
    run(state, messyInputs(), chip::Mode::Fixed);
}
void BM_PlanWriteData_Lfm_Messy(benchmark::State& state) {
    run(state, messyInputs(), chip::Mode::Lfm);
}

}  // namespace

BENCHMARK(BM_PlanWriteData_Fixed_Initial);
BENCHMARK(BM_PlanWriteData_Lfm_Initial);
BENCHMARK(BM_PlanWriteData_Fixed_Messy);
BENCHMARK(BM_PlanWriteData_Lfm_Messy);
