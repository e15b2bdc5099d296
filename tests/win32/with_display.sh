#!/bin/sh
# Runs a command with the display that xvfb-run made handed on to wine-run (which clears DISPLAY for
# every other Windows program).
PLL_WINE_DISPLAY="$DISPLAY" exec "$@"
