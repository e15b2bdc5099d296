#!/usr/bin/env bash
# Screenshots of the real program on the simulated board, under a virtual X server: the four
# layouts, a "Записать данные" press in two of them with its status line, the DIRECT instructions box,
# the power button orange (enabled, then disabled in the map view and with "Внеш." ticked), and the
# window's menu open on its background with «Плата» unfolded, as PNGs in shots/ (not kept in git).
# The same sequence is taken of the Qt window (shots/qt-*.png) and, where the Windows cross build has
# made pll-panel.exe, of the Win32 window under Wine (shots/win32-*.png), so the two faces can be
# looked at side by side.
#   tools/screenshots.sh [build-dir] [windows-build-dir]      (default: build, build-mingw)
# Needs xvfb, xdotool and imagemagick (tools/deps.sh installs them), and Wine for the Win32 window.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
windows_build=${2:-build-mingw}
if [ -z "${PLL_SHOTS_INNER:-}" ]; then
  PLL_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mkdir -p shots
panel=
settled=$(mktemp)
trap '[ -z "$panel" ] || kill $panel 2>/dev/null || true; rm -f "$settled"' EXIT

# The window writes into $settled how many clicks and key presses it has taken, each time it has done
# with them (its requests answered, its boxes up, everything drawn): PLL_PANEL_SETTLED. After each
# input the script waits for that count, then for the screen to hold still (what the window drew
# reaching the X server, a box's window mapped), so no shot is taken mid-switch however slow the
# machine.
inputs=0
settle() {
  local deadline=$((SECONDS + 60))
  until [ "$(cat "$settled" 2>/dev/null)" = "$inputs" ]; do
    if [ $SECONDS -ge $deadline ]; then
      echo "screenshots: the $face window did not settle after input $inputs (it says $(cat "$settled"))" >&2
      exit 1
    fi
    sleep 0.05
  done
  held_still "$deadline"
}
# The screen alike in two grabs a quarter of a second apart.
held_still() {
  local deadline=${1:-$((SECONDS + 60))} before after
  before=$(import -window root rgb:- | md5sum)
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.25
    after=$(import -window root rgb:- | md5sum)
    [ "$after" = "$before" ] && return
    before=$after
  done
  echo "screenshots: the screen did not hold still after input $inputs of the $face window" >&2
  exit 1
}

# Centre of a control, from its Left, Top, Width, Height in twips (15 twips to the pixel), in the
# client area, which starts at ox, oy in the window's X window: at 0, 0 for Qt's (with no window
# manager there is no frame), inside the frame Wine draws itself around its unmanaged windows.
click_at() {
  xdotool mousemove --window "$wid" $((ox + ($1 + $3 / 2) / 15)) $((oy + ($2 + $4 / 2) / 15)) click 1
  inputs=$((inputs + 1))
  settle
}
# A click that brings up a message box: the window's loop waits under the box's own, so the count
# comes only once the box is closed; the box on the screen, held still, is the sign here.
click_for_box() {
  xdotool mousemove --window "$wid" $((ox + ($1 + $3 / 2) / 15)) $((oy + ($2 + $4 / 2) / 15)) click 1
  inputs=$((inputs + 1))
  held_still
}
# A message box's OK: Enter goes to the box, which has the keyboard. With no window manager, nothing
# hands the X keyboard back to the Qt window once its box has gone but Qt's own request, and in about
# one run in four the window was still inactive at the next click: the click activated it, and the
# button clicked took no keyboard, so the shots after it showed the focus frame elsewhere. The script
# gives the window the keyboard, as a window manager would.
press_ok() {
  xdotool key Return
  inputs=$((inputs + 1))
  settle
  if [ "$face" = qt ]; then
    xdotool windowfocus --sync "$wid"
    held_still
  fi
}

# The sequence, for the window whose process is $panel; shots named $1-*.png.
take_shots() {
  local face=$1
  wid=$(xdotool search --sync --onlyvisible --name 'МС ФАПЧ 5712ВЧ6Р' | head -1)
  inputs=0
  settle
  # The client area is 433 x 617 pixels (6495 x 9255 twips); a frame is as wide on the left, right
  # and bottom.
  local geometry
  geometry=$(xwininfo -id "$wid")
  local width height
  width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
  height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
  ox=$(((width - 433) / 2))
  oy=$((height - 617 - ox))
  shot() { import -window "$wid" -crop "433x617+$ox+$oy" +repage "shots/$face-$1.png"; }
  shot 1-fixed
  click_at 3480 2760 2175 375  # BtnSave: the status line says what the chip got
  shot 1-fixed-written
  # The menu on the background (a right click below the mode buttons), «Плата» opened with the keys. A
  # menu's own loop tells no count: the screen holding still is the sign, and the count comes back
  # once the menu has closed.
  xdotool mousemove --window "$wid" $((ox + 100)) $((oy + 400)) click 3
  held_still
  xdotool key Up Right
  inputs=$((inputs + 3))
  held_still
  import -window root -crop 900x700+0+0 +repage "shots/$face-10-menu.png"
  xdotool key Escape Escape
  inputs=$((inputs + 2))
  settle
  click_at 480 1560 2655 615   # BtnLFM
  shot 2-lfm
  click_at 3480 2760 2175 375  # BtnSave: the sweep as the registers give it
  shot 2-lfm-written
  click_for_box 480 2160 2655 615  # BtnDIRECT: the instructions box comes up over the DIRECT layout
  import -window root -crop 900x700+0+0 +repage "shots/$face-3-direct-instructions.png"
  press_ok
  shot 4-direct
  click_for_box 480 2760 2655 615  # BtnREG from DIRECT: the jumper warning first
  import -window root -crop 900x700+0+0 +repage "shots/$face-5-jumper-warning.png"
  press_ok
  shot 6-register-map
  click_at 480 960 2655 615    # BtnF1
  click_at 480 3360 2655 615   # BtnPWR: the chip powered down, the button orange
  shot 7-fixed-power-off
  click_at 480 2760 2655 615   # BtnREG: the orange button disabled
  shot 8-register-map-power-off
  click_for_box 480 2160 2655 615  # BtnDIRECT
  press_ok
  click_at 1680 8130 855 255   # "Внеш." ticked: the orange button and the write controls disabled
  shot 9-direct-external
  kill "$panel" 2>/dev/null || true
  wait "$panel" 2>/dev/null || true
  panel=
  rm -f "$settled"
}

PLL_PANEL_SETTLED="$settled" "$build/pll-panel" --simulate 2>shots/qt-trace.txt &
panel=$!
take_shots qt

if [ -x "$windows_build/wine-run" ] && [ -f "$windows_build/pll-panel.exe" ]; then
  # (Wine sees the Unix file on its drive Z:.)
  PLL_PANEL_SETTLED="Z:$settled" PLL_WINE_DISPLAY="$DISPLAY" "$windows_build/wine-run" \
    "$windows_build/pll-panel.exe" --simulate 2>shots/win32-trace.txt &
  panel=$!
  take_shots win32
else
  echo "No $windows_build/pll-panel.exe (tools/test-windows.sh builds it): Qt window only" >&2
fi
ls -l shots/*.png
