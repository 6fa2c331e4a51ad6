#!/usr/bin/env bash
# Starts the real program on a virtual X screen the size of its window and saves a PNG of the screen.
# The program has no command line, so the picture is taken from outside (xwd, then netpbm).
# Usage: screenshot.sh <program> <out.png>. Exit 77 (skipped) when a tool is missing.
set -euo pipefail

program=$1
out=$2

if [ "${3:-}" != --inside ]; then
    for tool in xvfb-run Xvfb xauth xwd xwdtopnm pnmtopng ppmhist; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: '$tool' is not installed; the screenshot needs Debian's xvfb, xauth, x11-apps and netpbm"
            exit 77
        fi
    done
    mkdir -p "$(dirname "$out")"
    # The window's client area is 776 x 606; with no window manager it fills the screen exactly.
    exec xvfb-run -a -s "-screen 0 776x606x24 -nolisten tcp -noreset" "$0" "$program" "$out" --inside
fi

# Russian settings, as the program's users have them: Qt's dialogs and the calendar speak Russian.
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The clock label shows the time from its first tick, one second after start.
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "FAILED: the program ended before the screenshot"
    exit 1
fi
tmp=$(mktemp)
xwd -root -silent >"$tmp"
xwdtopnm "$tmp" 2>/dev/null | pnmtopng >"$out"
rm -f "$tmp"

# A window that drew nothing leaves the screen one colour.
colours=$(pngtopnm "$out" | ppmhist -noheader | wc -l)
if [ "$colours" -lt 16 ]; then
    echo "FAILED: the screen holds only $colours colours; the window did not draw"
    exit 1
fi
echo "Screenshot saved: $out ($colours colours)"
