#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the demo database
# when it does not exist yet and starts the reference host on it. Without a
# display the host runs headless and says what it did.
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
  exec "$build/apps/host-demo/host-demo" --db "$db" --headless "$@"
fi
exec "$build/apps/host-demo/host-demo" --db "$db" "$@"
