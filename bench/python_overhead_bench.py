#!/usr/bin/env python3
"""The Python module's own cost per packet, against the operations layer it calls.

Times pll5712 on the simulated board (no trace) for the same three requests as
bench/ops_requests_bench.cpp: "Записать данные" with a computed plan (11 packets), "Включить
профиль" (1) and "Считать профиль" (2 selection words and 12 read-backs), in CPU time per packet.
The C++ benchmark and the module take turns, round by round and on one CPU, so both meet the same
load on a shared machine; the figures are medians over the rounds. Target: the module within 2x of the ops layer.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead_bench.py build/bench/ops_requests_bench
"""

import argparse
import json
import os
import statistics
import subprocess
import time

import pll5712

TARGET_RATIO = 2.0


def module_per_packet_us(call, argument, packets, seconds):
    """CPU time per packet over a run of `seconds`. The method is called straight from the loop, as a
    script calls it, with no wrapper of the benchmark's own."""
    batch = range(100)
    count, start = 0, time.process_time()
    deadline = time.perf_counter() + seconds
    while time.perf_counter() < deadline:
        for _ in batch:
            call(argument)
        count += 100
    return (time.process_time() - start) / (count * packets) * 1e6


def ops_per_packet_us(path, seconds):
    run = subprocess.run([path, "--benchmark_format=json", f"--benchmark_min_time={seconds}"],
                         capture_output=True, text=True, check=True)
    return {b["name"]: b["per_packet"] * 1e6 for b in json.loads(run.stdout)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("ops_bench", help="path of the built bench/ops_requests_bench")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=0.3, help="length of each timed run")
    args = parser.parse_args()

    # Both sides on one CPU, which the C++ benchmark inherits: on a machine of two or more cores the
    # two would otherwise meet different caches and clock speeds from round to round.
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    board = pll5712.Board(simulate=True)
    press = pll5712.plan()
    requests = [
        ("BM_WriteData", "write(plan)", board.write, press, len(press.packets)),
        ("BM_ActivateProfile", "activate(5)", board.activate, 5, 1),
        ("BM_ReadProfile", "read(5)", board.read, 5, 14),
    ]
    figures = {name: {"module": [], "ops": [], "ratio": []} for name, *_ in requests}
    for _ in range(args.rounds):
        ops = ops_per_packet_us(args.ops_bench, args.seconds)
        for name, _label, call, argument, packets in requests:
            module = module_per_packet_us(call, argument, packets, args.seconds)
            figures[name]["module"].append(module)
            figures[name]["ops"].append(ops[name])
            figures[name]["ratio"].append(module / ops[name])

    print(f"medians of {args.rounds} rounds, CPU time per packet on the simulated board")
    print(f"{'request':<14}{'module, us':>12}{'ops layer, us':>15}{'module own, us':>16}{'ratio':>8}")
    worst = 0.0
    for name, label, *_ in requests:
        f = {k: statistics.median(v) for k, v in figures[name].items()}
        worst = max(worst, f["ratio"])
        print(f"{label:<14}{f['module']:>12.3f}{f['ops']:>15.3f}{f['module'] - f['ops']:>16.3f}{f['ratio']:>8.2f}")
    print(f"worst ratio {worst:.2f}: target {TARGET_RATIO}, {'met' if worst <= TARGET_RATIO else 'NOT met'}")


if __name__ == "__main__":
    main()
