#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UBSan, and runs each one after the other for a fixed number of inputs,
# starting from its seed corpus (fuzz/corpus/<target>). Installs clang when
# it is missing. Exits non-zero when any target finds a crash, a hang, a
# leak, undefined behaviour or a broken property; the input that did it is
# kept under the work folder's findings/.
#
#   scripts/fuzz.sh [RUNS]    inputs per target, 1000000 unless given
#
# VEN111_FUZZ_BUILD  build folder (build/fuzz)
# VEN111_FUZZ_WORK   grown corpora, logs and findings (build/fuzz-work)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-1000000}

scripts/install-deps.sh clang libclang-rt-dev # the compiler and its libFuzzer runtime besides

build=${VEN111_FUZZ_BUILD:-build/fuzz}
work=${VEN111_FUZZ_WORK:-build/fuzz-work}

# name, longest input in bytes, extra libFuzzer options
targets=(
  "dialect 4096 -rss_limit_mb=4096"
  "numedit 256"
  "number_format 256"
  "lookup_predicate 1024"
  "localizer 4096"
  "logo_bitmap 65536"
)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEN111_SANITIZE=ON -DVEN111_FUZZ=ON \
  -DVEN111_BUILD_TESTS=OFF -DVEN111_BUILD_BENCH=OFF
names=()
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  names+=("fuzz_$name")
done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0

mkdir -p "$work/findings"
failed=()
summary=()
for t in "${targets[@]}"; do
  read -r name max_len extra <<<"$t"
  corpus="$work/corpus/$name"
  log="$work/$name.log"
  mkdir -p "$corpus"
  echo "== $name: $runs inputs (log: $log)"
  # New inputs go to the first folder; the seeds are only read.
  # shellcheck disable=SC2086
  if "$build/fuzz/fuzz_$name" -runs="$runs" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$name-" $extra "$corpus" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$name")
    grep -E -A3 "property violated|ERROR:|runtime error" "$log" | head -20 || true
  fi
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  summary+=("$(printf '%-18s %-7s %10s runs %8s exec/s' "$name" "$status" "${executed:-?}" "${speed:-?}")")
done

echo
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "Failed: ${failed[*]} (inputs in $work/findings)" >&2
  exit 1
fi
