#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: on the embedded engine,
# and on PostgreSQL through a private cluster started for the run (a Unix
# socket in a temporary folder, no TCP) and stopped at the end.
#
# VEN111_PG_CONNINFO already set: that server is used instead.
# VEN111_REQUIRE_PG=1: a cluster that cannot start fails the run (CI);
# otherwise the server's tests skip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVEN111_SANITIZE=ON -DVEN111_WERROR=ON
cmake --build "$build" -j"$(nproc)"

if [ -z "${VEN111_PG_CONNINFO:-}" ]; then
  pgdir=$(mktemp -d "${TMPDIR:-/tmp}/ven111-pg.XXXXXX")
  trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
  if conninfo=$(scripts/pg-cluster.sh start "$pgdir"); then
    export VEN111_PG_CONNINFO="$conninfo"
    echo "PostgreSQL test cluster: $conninfo"
  elif [ "${VEN111_REQUIRE_PG:-0}" = 1 ]; then
    echo "The PostgreSQL test cluster did not start" >&2
    exit 1
  else
    echo "No PostgreSQL test cluster: the server's tests skip" >&2
  fi
fi

cd "$build"
ctest --output-on-failure -j2
