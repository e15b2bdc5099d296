#!/usr/bin/env bash
# The Windows leg of ./test, also runnable by itself:
#   tools/test-windows.sh [linux-build-dir]      (default: build; its pll-ctl is brought up to date)
# 1. Cross-builds everything without Qt for 64-bit Windows with MinGW-w64 (build-mingw/): pll-ctl.exe,
#    pll-panel.exe (the window as a native Win32 program) and their tests, and runs every test under
#    Wine, in a Wine prefix of the build's own (build-mingw/wine-prefix, made on first use); the Win32
#    window's tests get a virtual X display of their own (xvfb-run).
# 2. Runs pll-ctl.exe under Wine beside the Linux pll-ctl: the same commands must give the same output
#    (Windows ends its lines with CR LF; nothing else may differ) and the same profile file.
# 3. Compiles the loader, its stand-in DLLs, pll-ctl and pll-panel for 32-bit Windows (build-mingw32/).
#    Running them needs a 32-bit Wine (Debian's wine32); where there is one, every test runs there too.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
pll_install_missing
jobs=$(pll_jobs)
linux_build=${1:-build}

echo "-- 64-bit Windows: build, then every test under Wine"
cmake --preset mingw-cross --no-warn-unused-cli >/dev/null  # CMakePresets.json
cmake --build build-mingw -j "$jobs"
ctest --test-dir build-mingw --output-on-failure -j "$jobs"

echo "-- pll-ctl.exe under Wine against the Linux pll-ctl"
# Brought up to date here too, so the leg run by itself never compares with an older pll-ctl.
[ -f "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j "$jobs" --target pll-ctl >/dev/null
linux_ctl=$(realpath "$linux_build/pll-ctl")
wine_run=$(realpath build-mingw/wine-run)
windows_ctl=$(realpath build-mingw/pll-ctl.exe)
compare=build-mingw/pll-ctl-compare
rm -rf "$compare"
mkdir -p "$compare/linux" "$compare/windows"
# A Cyrillic file name, as a Russian user would give: it must reach the disk and the messages intact.
profiles="профили платы.json"
same_as_linux() {
  local name=$1
  shift
  local linux_code=0 windows_code=0
  (cd "$compare/linux" && "$linux_ctl" "$@" >"../$name.linux.out" 2>"../$name.linux.err") || linux_code=$?
  (cd "$compare/windows" && "$wine_run" "$windows_ctl" "$@" >"../$name.windows.out" 2>"../$name.windows.err") ||
    windows_code=$?
  if [ "$linux_code" -ne 0 ] || [ "$windows_code" -ne 0 ]; then
    echo "pll-ctl $*: exit code $linux_code on Linux, $windows_code on Windows (both must be 0)" >&2
    cat "$compare/$name.linux.err" "$compare/$name.windows.err" >&2
    return 1
  fi
  local stream
  for stream in out err; do
    if ! sed 's/\r$//' "$compare/$name.windows.$stream" | cmp -s - "$compare/$name.linux.$stream"; then
      echo "pll-ctl $*: the std$stream of pll-ctl.exe differs from Linux's:" >&2
      sed 's/\r$//' "$compare/$name.windows.$stream" | diff "$compare/$name.linux.$stream" - >&2 || true
      return 1
    fi
  done
  echo "same output: pll-ctl $*"
}
same_as_linux plan --simulate plan --fout 2450,7
same_as_linux plan-json --simulate --json plan --fout 2450,7
same_as_linux dump --simulate dump -o "$profiles"
if ! cmp "$compare/linux/$profiles" "$compare/windows/$profiles"; then
  echo "the profile file pll-ctl.exe wrote differs from Linux's" >&2
  exit 1
fi
echo "same file: $profiles"
# Each program applies its own dump to a fresh simulated board and reads every register back.
same_as_linux apply --simulate apply --verify "$profiles"
# An absolute path begins with "/", which must stay a path on Windows too, not an option in the slash style.
same_as_linux apply-slash --simulate apply "$(realpath "$compare/linux/$profiles")"

echo "-- pll-ctl.exe serve under Wine, driven by the Linux PyVISA client over the loopback"
# The same SCPI messages send the packets the Linux pll-ctl sends for the same request; answers, refusals
# and hostile clients as on Linux (Winsock through asio).
PLL_CTL="$linux_ctl" PLL_SERVE_COMMAND="$wine_run $windows_ctl" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  tests/app/scpi/test_serve.py -k "(sends_what_pll_ctl_sends and simulated) or pyvisa_answers or bad_message or hostile"
# VXI-11: PyVISA and PyMeasure with their defaults, the packets, RPC errors and hostile bytes (port 111 is
# bound by the Windows program through Wine, or the test says why it skips).
PLL_CTL="$linux_ctl" PLL_SERVE_COMMAND="$wine_run $windows_ctl" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  tests/app/scpi/test_vxi11.py -k "defaults or misdirected or hostile or FrequencyInMegahertz"

echo "-- 32-bit Windows (i686)"
cmake --preset mingw-cross-i686 --no-warn-unused-cli >/dev/null
if [ -x build-mingw32/wine-run ]; then
  cmake --build build-mingw32 -j "$jobs"
  ctest --test-dir build-mingw32 --output-on-failure -j "$jobs"
else
  # The stand-in DLLs check at compile time that the loader's declarations are theirs, calling
  # convention included; their exports are undecorated, as the vendor's 32-bit DLL's are.
  cmake --build build-mingw32 -j "$jobs" --target link siusbxp_stand_in siusbxp_stand_in_without_SI_Read \
    siusbxp_stand_in_without_SI_Close pll-ctl pll-panel
  echo "32-bit: compiled; not run (no 32-bit Wine here: Debian's wine32 package)"
fi
