#!/usr/bin/env bash
# The project's test command:
#   1. build/       g++, warnings as errors; every ctest label.
#   2. build-asan/  clang with AddressSanitizer + UBSan; every test again, then each libFuzzer
#                   target for a bounded time, seeded with inputs of its own format (the
#                   archive targets with real and freshly packed archives).
# Runs every stage it can, prints a summary with each stage's time and exits non-zero when
# anything failed.
# Environment: KELVO_JOBS (the number of cores), KELVO_FUZZ_SECONDS (420: the wall-clock
# time of the fuzzing stage, which the targets share equally, at least 10 s each; 0 skips
# fuzzing), KELVO_FUZZ_JOBS (targets fuzzed at once: the cores, at most one per 3 GB of
# memory), KELVO_TESTDATA_DIR (../shared/testdata beside the repository; optional),
# KELVO_ASAN_CTEST_ARGS (extra ctest arguments for the sanitizer run, e.g. "-L unit").
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KELVO_JOBS:-$(nproc)}"
fuzz_budget="${KELVO_FUZZ_SECONDS:-420}"
testdata="${KELVO_TESTDATA_DIR:-$root/../shared/testdata}"
build="$root/build"
asan="$root/build-asan"

passed=0
failed=0
skipped=0
failures=()
timings=()

# step <name> <command...>: runs one stage and records its outcome.
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo
  echo "==> $name"
  if "$@"; then
    record "$name" ok $((SECONDS - start))
    return 0
  fi
  record "$name" FAILED $((SECONDS - start))
  return 1
}

# record <name> ok|FAILED <seconds> [detail]: counts a finished stage for the summary.
record() {
  local line="$1: $2 ($3 s${4:+, $4})"
  echo "<== $line"
  timings+=("$line")
  if [[ "$2" == ok ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$1")
  fi
}

skip() {
  echo
  echo "--- $1: skipped ($2)"
  skipped=$((skipped + 1))
}

# intercept_tls_get_addr=0: LeakSanitizer's tracking of dlopen'ed libraries' thread-local
# blocks misreads glibc's layout now and then and crashes its own scan ("Tracer caught
# signal 11"); our code is linked in and its thread-locals are still scanned.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Seeds for the archive fuzzers: third-party archives when present, the media archive, and
# one stored, one packed and one solid archive made by our own packer. The other targets
# take seeds of their own formats from fuzz/seeds/<target>/ only: an archive means nothing
# to an INI or scene parser and only slows it down.
prepare_seeds() {
  local seeds="$1" packer="$2"
  rm -rf "$seeds" "$seeds.src"
  mkdir -p "$seeds" "$seeds.src/sub"
  if [[ -d "$testdata/rar" ]]; then
    local f
    while IFS= read -r -d '' f; do
      local rel="${f#"$testdata/rar/"}"
      cp "$f" "$seeds/testdata_${rel//\//_}"
    done < <(find "$testdata/rar" -type f ! -name '*.md' -print0)
  else
    echo "no test data at $testdata/rar: those seeds are skipped"
  fi
  cp "$asan/media.rar" "$seeds/media.rar"

  local i
  for i in $(seq 1 60); do
    echo "Line $i of the seed text: the ship sails on under the night sky, $((i * i)) waves."
  done > "$seeds.src/text.txt"
  local hex ramp=""
  for i in $(seq 0 1023); do
    printf -v hex '\\x%02x' $(((i * 7 + i / 256) % 256))
    ramp+="$hex"
  done
  # shellcheck disable=SC2059  # the escapes are the point
  printf "$ramp" > "$seeds.src/sub/ramp.bin"
  : > "$seeds.src/sub/empty.txt"
  local mode
  for mode in store packed solid; do
    local flag=()
    [[ "$mode" == store ]] && flag=(--store)
    [[ "$mode" == solid ]] && flag=(--solid)
    SOURCE_DATE_EPOCH=1704067200 "$packer" pack "${flag[@]}" --quiet "$seeds.src" \
      "$seeds/own_$mode.rar" || return 1
    [[ -s "$seeds/own_$mode.rar" ]] || { echo "packer wrote no $mode archive"; return 1; }
  done
  echo "$(find "$seeds" -type f | wc -l) seed archives"
}

# run_fuzzer <exe> <archive seeds> <seconds>: one target; its log keeps libFuzzer's stats.
run_fuzzer() {
  local exe="$1" archives="$2" fuzz_seconds="$3"
  local name work
  name="$(basename "$exe")"
  work="$asan/fuzz-work/$name"
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  local seeds=()
  [[ -d "$root/fuzz/seeds/$name" ]] && seeds+=("$root/fuzz/seeds/$name")
  [[ "$name" == fuzz_archive_* ]] && seeds+=("$archives")
  [[ ${#seeds[@]} -eq 0 ]] && echo "$name: no seeds of its own; it starts from nothing"
  if "$exe" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "${seeds[@]}" > "$work/log.txt" 2>&1; then
    return 0
  fi
  tail -n 60 "$work/log.txt"
  echo "log: $work/log.txt; crashing inputs: $work/artifacts/"
  return 1
}

# fuzz_all <archive seeds> <seconds a target> <targets at once> <exe...>: runs the targets
# side by side and records each as a stage with its executions a second.
fuzz_all() {
  local archives="$1" seconds="$2" at_once="$3"
  shift 3
  local exe name work
  for exe in "$@"; do
    while [[ $(jobs -rp | wc -l) -ge $at_once ]]; do wait -n || true; done
    name="$(basename "$exe")"
    work="$asan/fuzz-work/$name"
    mkdir -p "$work"
    (
      local begin=$SECONDS status=ok
      run_fuzzer "$exe" "$archives" "$seconds" > "$work/report.txt" 2>&1 || status=FAILED
      echo "$status $((SECONDS - begin))" > "$work/status.txt"
    ) &
  done
  wait
  local status took rate runs
  for exe in "$@"; do
    name="$(basename "$exe")"
    work="$asan/fuzz-work/$name"
    read -r status took < "$work/status.txt" || { status=FAILED; took=0; }
    rate="$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$work/log.txt" | tail -n 1)"
    runs="$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$work/log.txt" | tail -n 1)"
    echo
    echo "==> fuzz $name (${seconds} s)"
    cat "$work/report.txt"
    record "fuzz $name" "$status" "$took" "${runs:-?} runs, ${rate:-?}/s"
  done
}

started=$SECONDS
step "dependencies" bash "$root/scripts/deps.sh" || { echo "summary: 0 passed, 1 failed"; exit 1; }

# 1. Release-style build with warnings as errors.
if step "configure build/" cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WERROR=ON; then
  if step "build build/" cmake --build "$build" --parallel "$jobs"; then
    step "ctest build/" ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
  else
    skip "ctest build/" "build failed"
  fi
fi

# 2. Sanitizer build: tests under ASan + UBSan, then the fuzzers.
if step "configure build-asan/" cmake -S "$root" -B "$asan" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVO_SANITIZE=ON -DKELVO_FUZZ=ON -DKELVO_BENCH=OFF; then
  if step "build build-asan/" cmake --build "$asan" --parallel "$jobs"; then
    # Libraries stay mapped until exit, so LeakSanitizer can name what a driver leaves.
    preload="$(cat "$asan/sanitizer-preload.txt" 2>/dev/null || true)"
    if [[ ! -f "$preload" ]]; then
      record "sanitizer preload" FAILED 0 "no $asan/sanitizer-preload.txt"
    else
      export LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}"
    fi
    # shellcheck disable=SC2086  # the extra arguments are meant to split
    step "ctest build-asan/ (ASan+UBSan)" ctest --test-dir "$asan" --output-on-failure \
      --parallel "$jobs" ${KELVO_ASAN_CTEST_ARGS:-}
    if [[ "$fuzz_budget" -le 0 ]]; then
      skip "fuzzing" "KELVO_FUZZ_SECONDS=$fuzz_budget"
    elif step "fuzz seeds" prepare_seeds "$asan/fuzz-work/seeds" "$asan/tools/kelvo-archive"; then
      mapfile -t fuzzers < "$asan/fuzzers.txt"
      # Each target may take up to 2 GB; one at a time per 3 GB of memory, at most a core each.
      memory_gb=$(( $(sed -n 's/^MemTotal:[[:space:]]*\([0-9]*\).*/\1/p' /proc/meminfo) / 1048576 ))
      at_once="${KELVO_FUZZ_JOBS:-$(( memory_gb / 3 < jobs ? memory_gb / 3 : jobs ))}"
      [[ $at_once -lt 1 ]] && at_once=1
      # One wall-clock budget for the stage, so that a new target does not lengthen the run.
      rounds=$(( (${#fuzzers[@]} + at_once - 1) / at_once ))
      per_target=$((fuzz_budget / rounds))
      [[ $per_target -lt 10 ]] && per_target=10
      echo "fuzzing ${#fuzzers[@]} targets, $at_once at a time, $per_target s each"
      fuzz_all "$asan/fuzz-work/seeds" "$per_target" "$at_once" "${fuzzers[@]}"
    else
      skip "fuzzing" "no seeds"
    fi
    unset LD_PRELOAD
  else
    skip "ctest build-asan/ and fuzzing" "build failed"
  fi
fi

echo
echo "test.sh finished in $((SECONDS - started)) s"
for t in "${timings[@]}"; do echo "  $t"; done
for f in "${failures[@]}"; do echo "  failed: $f"; done
if [[ $skipped -gt 0 ]]; then
  echo "summary: $passed passed, $failed failed, $skipped skipped"
else
  echo "summary: $passed passed, $failed failed"
fi
[[ $failed -eq 0 ]]
