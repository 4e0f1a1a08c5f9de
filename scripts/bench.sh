#!/usr/bin/env bash
# Every benchmark's figures in one table: builds the Release tree
# (build/release), runs each benchmark of bench/ once and prints
#   benchmark  figure  value  aim
# from the "name: value" lines they print, with the aim of each figure that
# has one (and whether this run met it).
#
#   scripts/bench.sh           sizes the aims are stated for (under five minutes here)
#   scripts/bench.sh --small   tiny sizes: only that every benchmark still runs (CI)
#
# With VEN111_PG_CONNINFO set (an administrator's conninfo, as for the
# tests), bench_ven111 also runs on that server, in a database ven111_bench
# it creates and fills on first use; the embedded engine's demo database is
# kept in build/release/bench-data for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

small=0
case "${1:-}" in
  --small) small=1 ;;
  "") ;;
  *) echo "usage: scripts/bench.sh [--small]" >&2; exit 2 ;;
esac

# ---------------------------------------------------------------- the runs
# One line per benchmark: its name, then its arguments at the full size and
# at the small one ({work}: a scratch folder, {data}: build/release/bench-data,
# {pg}: the server, when there is one). The full sizes are those of the aims,
# but for the workbook (300,000 rows instead of 1,000,000: its aim is a
# ratio, and the million rows alone take a minute here).
runs=(
  "bench_db        | 1000000                     | 20000"
  "bench_lookup    | 1000000                     | 20000"
  "bench_xlsx      | 300000 {work}/bench.xlsx    | 20000 {work}/bench.xlsx"
  "bench_report    | 100000 {work}/bench.pdf --baseline {work}/base.pdf | 2000 {work}/bench.pdf --baseline {work}/base.pdf"
  "bench_ven111    | {data}/demo1m.db {pg}       | {data}/demo-small.db"
  "bench_open_close| --runs 1000                 | --runs 3 --entries 500"
)

# ---------------------------------------------------------------- the aims
# benchmark | figure | aim. An aim "OP X" (OP one of <= < >= > =, X a number
# or another figure of the same benchmark) is checked against this run's
# value; any other text is shown as it is.
aims=(
  "bench_db         | ratio_query_to_raw                 | <= 1.5"
  "bench_db         | peak_rss_growth_query_kb           | flat: no growth with the rows"
  "bench_lookup     | open_first_rows_cold_ms            | < 200"
  "bench_lookup     | open_first_rows_ms                 | < 200"
  "bench_lookup     | search_single_match_rows_read      | <= 2"
  "bench_xlsx       | ratio_export_to_bare               | <= 1.3"
  "bench_report     | wall_ratio                         | <= 0.15"
  "bench_report     | peak_rss_mb                        | <= 46"
  "bench_report     | first_page_ready_ms                | < 300"
  "bench_ven111     | report_to_query_ratio              | < 1.5"
  "bench_ven111     | pg_report_to_query_ratio           | < 1.5"
  "bench_ven111     | pg_query_seconds                   | <= query_seconds"
  "bench_ven111     | pg_report_seconds                  | <= report_seconds"
  "bench_open_close | unexpected_dialogs                 | = 0"
  "bench_open_close | fds_after_last                     | = fds_before"
  "bench_open_close | heap_growth_after_100_kb_per_run   | flat: about 0"
  "bench_open_close | library_objects_after_libexit      | = 0"
  "bench_open_close | toplevel_widgets_after_libexit     | = 0"
  "bench_open_close | dlclose                            | = 0"
)

trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }

scripts/install-deps.sh

build=build/release
data=$build/bench-data
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEN111_BUILD_BENCH=ON >/dev/null
targets=(ven111 ven111_cli)
for line in "${runs[@]}"; do targets+=("$(trim "${line%%|*}")"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >&2

mkdir -p "$data"
work=$(mktemp -d "${TMPDIR:-/tmp}/ven111-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

pg=""
if [ "$small" = 0 ] && [ -n "${VEN111_PG_CONNINFO:-}" ]; then
  if ! psql "$VEN111_PG_CONNINFO" -Atqc "SELECT 1 FROM pg_database WHERE datname = 'ven111_bench'" | grep -q 1; then
    psql "$VEN111_PG_CONNINFO" -qc "CREATE DATABASE ven111_bench"
  fi
  pg="--pg $VEN111_PG_CONNINFO dbname=ven111_bench"
fi
if [ "$small" = 1 ] && [ ! -f "$data/demo-small.db" ]; then
  "$build/apps/ven111/ven111" demo-db --db "$data/demo-small.db" --entries 3000 >/dev/null
fi

# Runs every benchmark; each figure becomes a line "benchmark<TAB>figure<TAB>value".
figures=$work/figures.tsv
: >"$figures"
for line in "${runs[@]}"; do
  IFS='|' read -r name full smallArgs <<<"$line"
  name=$(trim "$name")
  args=$(trim "$([ "$small" = 1 ] && echo "$smallArgs" || echo "$full")")
  args=${args//\{work\}/$work}
  args=${args//\{data\}/$data}
  read -r -a argv <<<"${args//\{pg\}/}"
  if [[ "$args" == *"{pg}"* ]] && [ -n "$pg" ]; then
    argv+=(--pg "${pg#--pg }")
  fi
  echo "== $name ${argv[*]}" >&2
  if ! "$build/bench/$name" "${argv[@]}" >"$work/$name.out"; then
    echo "$name failed" >&2
    exit 1
  fi
  sed -n 's/^\([A-Za-z0-9_]*\): \(.*\)$/\1\t\2/p' "$work/$name.out" | sed "s/^/$name\t/" >>"$figures"
done

number='^-?[0-9]+([.][0-9]+)?$'

# A figure's value in this run; empty when the benchmark did not print it.
value_of() {
  awk -F'\t' -v b="$1" -v f="$2" '$1 == b && $2 == f { print $3 }' "$figures"
}

# The aim of a figure, with whether this run met it.
aim_of() {
  local bench=$1 figure=$2 value=$3 line b f aim limit
  for line in "${aims[@]}"; do
    IFS='|' read -r b f aim <<<"$line"
    [ "$(trim "$b")" = "$bench" ] && [ "$(trim "$f")" = "$figure" ] || continue
    aim=$(trim "$aim")
    if [[ "$aim" =~ ^(\<=|\<|\>=|\>|=)\ ([A-Za-z0-9_.]+) ]]; then
      local op=${BASH_REMATCH[1]}
      limit=${BASH_REMATCH[2]}
      [[ "$limit" =~ $number ]] || limit=$(value_of "$bench" "$limit")
      if [[ "$value" =~ $number ]] && [[ "$limit" =~ $number ]] &&
         awk -v v="$value" -v op="$op" -v n="$limit" 'BEGIN {
           exit !((op == "<=" && v <= n) || (op == "<" && v < n) || (op == ">=" && v >= n) ||
                  (op == ">" && v > n) || (op == "=" && v == n)) }'; then
        echo "$aim (met)"
      else
        echo "$aim (NOT met)"
      fi
    else
      echo "$aim"
    fi
    return
  done
}

printf '%-17s %-40s %14s  %s\n' benchmark figure value aim
while IFS=$'\t' read -r bench figure value; do
  printf '%-17s %-40s %14s  %s\n' "$bench" "$figure" "$value" "$(aim_of "$bench" "$figure" "$value")"
done <"$figures"
