#!/usr/bin/env bash
# Checks the real main window under Xvfb with xdotool: dragged by its bar,
# resized from an edge, zoomed and restored by a double click on the bar, and
# closed by its close button. Without a window manager the window moves and
# resizes itself. Not part of the test suite (it needs Xvfb and xdotool).
#   tests/app/window-check.sh [path/to/velmo-terminal]
set -euo pipefail
cd "$(dirname "$0")/../.."
terminal=${1:-build/dev/app/velmo-terminal}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window-check: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "window-check: no free display number" >&2; exit 2; }

Xvfb "$display" -screen 0 1920x1080x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
terminal_pid=""
cleanup() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

XDG_CONFIG_HOME="$work/config" VELMO_TOKEN_STORE=memory "$terminal" >"$work/terminal.log" 2>&1 &
terminal_pid=$!

window=""
for _ in $(seq 1 100); do
  for w in $(xdotool search --name '^Velmo$' 2>/dev/null); do
    if [ "$(xdotool getwindowgeometry "$w" | sed -nE 's/.*Geometry: ([0-9]+)x.*/\1/p')" -gt 100 ]; then window=$w; fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "window-check: the main window did not appear" >&2; exit 1; }

geometry() { xdotool getwindowgeometry "$window" | sed -nE 's/.*Position: ([0-9-]+),([0-9-]+).*/\1 \2/p; s/.*Geometry: ([0-9]+)x([0-9]+).*/\1 \2/p' | tr '\n' ' ' | sed 's/ $//'; }
failures=0
expect() { # name expected
  local actual
  actual=$(geometry)
  if [ "$actual" = "$2" ]; then echo "ok   $1: $actual"; else echo "FAIL $1: $actual, expected $2"; failures=$((failures + 1)); fi
}

expect "opens at the default size, centred" "230 80 1460 920"

xdotool mousemove --window "$window" 300 17 mousedown 1 mousemove --window "$window" 350 50 \
  mousemove --window "$window" 400 67 mouseup 1
sleep 0.3
expect "dragged by its bar" "330 130 1460 920"

xdotool mousemove --window "$window" 1458 400 mousedown 1 mousemove --window "$window" 1490 410 \
  mousemove --window "$window" 1518 410 mouseup 1
sleep 0.3
expect "resized from its right edge" "330 130 1520 920"

xdotool mousemove --window "$window" 700 17 click --repeat 2 --delay 60 1
sleep 0.3
expect "zoomed by a double click on the bar" "0 0 1920 1080"
xdotool mousemove --window "$window" 700 17 click --repeat 2 --delay 60 1
sleep 0.3
expect "restored by a second double click" "330 130 1520 920"

xdotool mousemove --window "$window" 19 17 click 1
for _ in $(seq 1 50); do kill -0 "$terminal_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$terminal_pid" 2>/dev/null; then
  echo "FAIL closed by its close button: still running"; failures=$((failures + 1))
else
  terminal_pid=""
  echo "ok   closed by its close button"
fi

[ "$failures" -eq 0 ] && echo "window-check: all passed" || echo "window-check: $failures failed"
exit $((failures > 0))
