#!/usr/bin/env bash
# Writes src/app/qt/startup-order.ld: the functions of the program that the window's start runs, in a
# section of their own at the head of the code, so that the start touches a few pages of pll-panel
# instead of most of them (the kernel maps code in 64 KiB runs around each page it is asked for).
#   tools/startup-order.sh [build-dir]     (default: build; a normal Linux build)
# Runs the start-up benchmark's whole-program start (bench/startup_full) once under callgrind, on a
# virtual X display, and lists every function of its own code that ran, threads included. Run it again
# after changing what the window does at start: a function missing from the list only lands with the
# rest of the code, and a name no longer in the program is ignored.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/bench/startup_full"
scratch=$(mktemp -d)
# The run is made on the program linked as it would be without the list: valgrind names only the code
# in the .text section, and the listed functions sit in a section before it. The build is linked with
# the list again at the end, or whatever happens.
relink() {
  cmake -S . -B "$build" -DPLL_ORDER_STARTUP=ON >/dev/null
  cmake --build "$build" --target startup_full pll-panel >/dev/null
}
trap 'rm -rf "$scratch"; relink' EXIT
cmake -S . -B "$build" -DPLL_ORDER_STARTUP=OFF >/dev/null
cmake --build "$build" --target startup_full >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" \
  valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$program" -platform xcb \
  >/dev/null 2>"$scratch/valgrind.log" || {
  cat "$scratch/valgrind.log" >&2
  exit 1
}
nm -n --defined-only "$program" >"$scratch/mangled"
nm -n -C --defined-only "$program" >"$scratch/demangled"
python3 - "$scratch" "$(basename "$program")" >"$scratch/startup-order.ld" <<'EOF'
import re, sys
scratch, program = sys.argv[1], sys.argv[2]
# callgrind names each object and function once, by number, and by the number alone after that; a
# line without the "c" is the object or function that runs, one with it a callee's.
names, ran, current = {"ob": {}, "fn": {}}, set(), None
for line in open(f"{scratch}/callgrind.out", errors="replace"):
    m = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if not m:
        continue
    callee, kind, number, name = m.groups()
    if name:
        names[kind][number] = name
    if callee:
        continue
    if kind == "ob":
        current = names["ob"][number]
    elif current and current.endswith("/" + program):
        ran.add(names["fn"][number])
# nm lists the same symbols in the same order, by address, with and without demangling.
sections = []
for mangled, demangled in zip(open(f"{scratch}/mangled"), open(f"{scratch}/demangled")):
    m, d = mangled.rstrip("\n").split(" ", 2), demangled.rstrip("\n").split(" ", 2)
    if len(m) == 3 and m[1] in "tTwW" and d[2] in ran and m[2] != "main":
        sections.append(".text." + m[2])
print("/* The functions the window's start runs, at the head of the code (tools/startup-order.sh wrote")
print("   this from a run of bench/startup_full; see there). */")
print("SECTIONS")
print("{")
print("  .text.startup_order : {")
for section in dict.fromkeys(sections):
    print(f"    *({section})")
print("  }")
print("}")
print("INSERT BEFORE .text;")
EOF
functions=$(grep -c '^    \*(' "$scratch/startup-order.ld" || true)
# A start runs some hundreds of the program's functions; a handful means the run went wrong.
if [ "$functions" -lt 50 ]; then
  echo "tools/startup-order.sh: only $functions functions of the program ran; src/app/qt/startup-order.ld left as it was" >&2
  exit 1
fi
cp "$scratch/startup-order.ld" src/app/qt/startup-order.ld
echo "src/app/qt/startup-order.ld: $functions functions"
