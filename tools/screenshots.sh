#!/usr/bin/env bash
# Screenshots of the real program on the simulated board, under a virtual X server: the four
# layouts, the DIRECT instructions box, and the power button orange (enabled, then disabled in the
# map view and with "Внеш." ticked), as PNGs in shots/ (not kept in git).
#   tools/screenshots.sh [build-dir]      (default: build)
# Needs xvfb, xdotool and imagemagick (tools/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -z "${PLL_SHOTS_INNER:-}" ]; then
  PLL_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mkdir -p shots
"$build/pll-panel" --simulate 2>shots/trace.txt &
panel=$!
trap 'kill $panel 2>/dev/null || true' EXIT

wid=$(xdotool search --sync --onlyvisible --name 'МС ФАПЧ 5712ВЧ6Р' | head -1)
sleep 1

# Centre of a control, from its Left, Top, Width, Height in twips (15 twips to the pixel).
click_at() {
  xdotool mousemove --window "$wid" $((($1 + $3 / 2) / 15)) $((($2 + $4 / 2) / 15)) click 1
  sleep 0.7
}
shot() { import -window "$wid" "shots/$1.png"; }

shot 1-fixed
click_at 480 1560 2655 615   # BtnLFM
shot 2-lfm
click_at 480 2160 2655 615   # BtnDIRECT: the instructions box comes up over the DIRECT layout
import -window root -crop 900x700+0+0 +repage shots/3-direct-instructions.png
xdotool key Return
sleep 0.7
shot 4-direct
click_at 480 2760 2655 615   # BtnREG from DIRECT: the jumper warning first
import -window root -crop 900x700+0+0 +repage shots/5-jumper-warning.png
xdotool key Return
sleep 0.7
shot 6-register-map
click_at 480 960 2655 615    # BtnF1
click_at 480 3360 2655 615   # BtnPWR: the chip powered down, the button orange
shot 7-fixed-power-off
click_at 480 2760 2655 615   # BtnREG: the orange button disabled
shot 8-register-map-power-off
click_at 480 2160 2655 615   # BtnDIRECT
xdotool key Return
sleep 0.7
click_at 1680 8130 855 255   # "Внеш." ticked: the orange button and the write controls disabled
shot 9-direct-external
ls -l shots/*.png
