#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the demo database
# when it does not exist yet and starts the reference host on it. Without a
# display the host runs headless and says what it did, and the runner then
# writes the VEN111 report of the demo data (company 1, every team and agent,
# 01/01/2024 a 31/12/2024) to a PDF beside the database, or to $VEN111_REPORT.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEN111_BUILD_TESTS=OFF -DVEN111_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ven111 host-demo ven111_cli

db="${VEN111_DB:-${XDG_DATA_HOME:-$HOME/.local/share}/ven111/demo.db}"
if [ ! -f "$db" ]; then
  mkdir -p "$(dirname "$db")"
  "$build/apps/ven111/ven111" demo-db --db "$db"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
  fi
  "$build/apps/host-demo/host-demo" --db "$db" --headless "$@"
  report="${VEN111_REPORT:-$(dirname "$db")/ven111-report.pdf}"
  exec "$build/apps/ven111/ven111" report --db "$db" --empresa 1 --de 01/01/2024 --ate 31/12/2024 --pdf "$report"
fi
exec "$build/apps/host-demo/host-demo" --db "$db" "$@"
