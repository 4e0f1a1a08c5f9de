#!/usr/bin/env bash
# Screenshots of the program as a user meets it, taken on a virtual X server
# with a window manager by driving the reference host with real key presses:
# the host's main window, the VEN111 filter window, the agent lookup and the
# report's preview. They go to the folder given (docs/screenshots by
# default), replacing what is there.
#
#   scripts/screenshots.sh [FOLDER]
#
# SCREENSHOT_DISPLAY picks the X display number (99 by default);
# SCREENSHOT_BUILD an existing build folder to take the programs from
# (build/release, configured and built here, by default).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs/screenshots}")"

scripts/install-deps.sh xvfb openbox xdotool imagemagick x11-utils

build="${SCREENSHOT_BUILD:-build/release}"
if [ -z "${SCREENSHOT_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEN111_BUILD_TESTS=OFF -DVEN111_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target ven111 host-demo

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=":${SCREENSHOT_DISPLAY:-99}"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export VEN111_SETTINGS="$work/settings.ini"
"$build/apps/host-demo/host-demo" --db "$work/demo.db" >"$work/host.log" 2>&1 &
pids+=($!)

# Waits for a window whose title matches, raises it and prints its id.
window() {
  local id
  id="$(xdotool search --sync --onlyvisible --name "$1" | tail -n 1)"
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.6 # painted
  echo "$id"
}

# The window with its frame, as the screen shows it.
shot() {
  import -frame -window "$2" "$out/$1.png"
  echo "$out/$1.png"
}

keys() { xdotool key --delay 120 "$@"; }
type_text() { xdotool type --delay 80 "$1"; }

mkdir -p "$out"
main="$(window 'Tarco - Sistemas Corporativos')"
shot main-window "$main"

# Relatórios > VEN111 (modal), then the filters: team 10, the year 2024.
keys alt+r Return
filters="$(window 'VEN111 - Relat')"
keys Tab ctrl+a
type_text 10
keys Tab Tab
type_text 01012024
keys Tab
type_text 31122024
keys shift+Tab shift+Tab
shot ven111-filters "$filters"

# F3 in the agent field: the agents of team 10.
keys F3
lookup="$(window '^Pesquisa')"
shot lookup "$lookup"
keys Escape
sleep 0.5

# Visualiza: the report on the screen.
xdotool windowactivate --sync "$filters" >/dev/null 2>&1 || true
keys alt+v
preview="$(window '^Visualiza')"
sleep 2 # the first pages laid out
shot preview "$preview"
keys Escape
sleep 0.5
keys alt+s
sleep 0.5
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
keys alt+r Up Return
