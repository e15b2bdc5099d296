#!/usr/bin/env bash
# Smoke run of the real program on a virtual X server (xcb, not the offscreen platform): start
# pll-panel --simulate, find its window by caption, check the client size, press "Записать данные"
# with the mouse, check the eleven packets of the fixed-frequency sequence in the simulated board's
# trace, then press "Выйти из программы" and check that the program ends with exit code 0.
#   tests/smoke/smoke_xvfb.sh path/to/pll-panel [SERIAL] [file]
# With SERIAL the program starts with --board SERIAL (the simulated board's serial number, so the packets
# reach it), and its caption then ends in the serial number. With "file" it starts with a profile file of
# one plan for profile 03 on its command line: the caption then ends in the file's name, and the press
# writes profile 03.
# Needs xvfb-run and xdotool (tools/deps.sh installs them).
set -euo pipefail

panel=${1:?usage: smoke_xvfb.sh path/to/pll-panel}
if [ -z "${PLL_SMOKE_INNER:-}" ]; then
  PLL_SMOKE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

board=${2:-}
with_file=${3:-}
caption='МС ФАПЧ 5712ВЧ6Р'
board_args=()
if [ -n "$board" ]; then
  caption="$caption — $board"
  board_args=(--board "$board")
fi
# Only matters in the sanitizer build: the leak checker skips what system libraries keep (lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0"
work=$(mktemp -d)
trace="$work/stderr.txt"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- pll-panel's error output ---" >&2
  cat "$trace" >&2 || true
  exit 1
}

# Centre of a control from its Left, Top, Width, Height in twips (15 twips to the pixel). --sync: the
# button goes down only once the pointer is over the control.
click_at() {
  xdotool mousemove --sync --window "$wid" $((($1 + $3 / 2) / 15)) $((($2 + $4 / 2) / 15)) click 1
}

first_packet="0F 70 00 00"
if [ -n "$with_file" ]; then
  printf '%s\n' '{"format": "pll5712-profiles", "version": 1, "profiles": [{"profile": 3, "plan": {}}]}' \
    >"$work/профили.json"
  board_args+=("$work/профили.json")
  caption="$caption — профили.json"
  first_packet="0F 70 C0 00"
fi

QT_QPA_PLATFORM=xcb "$panel" --simulate "${board_args[@]}" 2>"$trace" &
pid=$!

# Every wait below ends as soon as what it waits for has happened; the limit is only there to end a
# run that went wrong, and is wide, since the sanitizer build on a busy machine may take many times
# longer to start, to paint and to end (the leak check at exit) than a normal build does alone.
limit=${PLL_SMOKE_WAIT:-40}
# Runs `condition` every tenth of a second until it holds; false once `limit` seconds have passed.
wait_for() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

window_shown() {
  kill -0 "$pid" 2>/dev/null || fail "pll-panel ended before its window appeared"
  wid=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -1) || true
  [ -n "$wid" ]
}
wid=""
wait_for window_shown || fail "no visible window titled \"$caption\" within $limit s"

# With no window manager the X window is the client area alone.
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "${WIDTH}x${HEIGHT}" = 433x617 ] || fail "client area is ${WIDTH}x${HEIGHT}, expected 433x617"

tx_lines() { grep '^TX ' "$trace" || true; }
all_packets_sent() { [ "$(tx_lines | wc -l)" -ge 11 ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

click_at 3480 2760 2175 375   # BtnSave "Записать данные"
# Exit is pressed only once the press has been handled whole, so the two never race.
wait_for all_packets_sent ||
  fail "\"Записать данные\" sent $(tx_lines | wc -l) packets within $limit s, expected 11"

click_at 480 3960 2655 615    # BtnExit "Выйти из программы"
wait_for ended || fail "pll-panel still running $limit s after \"Выйти из программы\""
status=0
wait "$pid" || status=$?
pid=""

# Byte 0 of each packet is the write command 0F; bytes 1 to 3 are the register word.
expected="$first_packet
0F 00 00 02
0F 20 00 90
0F 40 00 00
0F 60 FF FF
0F 84 06 48
0F A0 00 07
0F C0 00 15
0F 10 00 00
0F 30 00 00
0F 50 00 00"
actual=$(tx_lines | cut -d' ' -f2-5)
if [ "$actual" != "$expected" ]; then
  echo "expected packets (bytes 0..3):" >&2
  echo "$expected" >&2
  fail "the packets of \"Записать данные\" differ (got $(tx_lines | wc -l) TX lines)"
fi
[ "$status" -eq 0 ] || fail "pll-panel ended with exit code $status, expected 0"
echo "smoke: window ${WIDTH}x${HEIGHT}, 11 packets as expected, exit code 0"
