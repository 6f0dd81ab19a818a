#!/usr/bin/env bash
# The project's test command:
#   1. build/       g++, warnings as errors; every ctest label.
#   2. build-asan/  clang with AddressSanitizer + UBSan; every test again, then each libFuzzer
#                   target for a bounded time, seeded with real and freshly packed archives.
# Runs every stage it can, prints a summary and exits non-zero when anything failed.
# Environment: KELVO_JOBS (2), KELVO_FUZZ_SECONDS (420: the total the fuzz targets share
# equally, at least 10 s each; 0 skips fuzzing),
# KELVO_TESTDATA_DIR (../shared/testdata beside the repository; optional),
# KELVO_ASAN_CTEST_ARGS (extra ctest arguments for the sanitizer run, e.g. "-L unit").
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KELVO_JOBS:-2}"
fuzz_budget="${KELVO_FUZZ_SECONDS:-420}"
testdata="${KELVO_TESTDATA_DIR:-$root/../shared/testdata}"
build="$root/build"
asan="$root/build-asan"

passed=0
failed=0
skipped=0
failures=()

# step <name> <command...>: runs one stage and records its outcome.
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo
  echo "==> $name"
  if "$@"; then
    echo "<== $name: ok ($((SECONDS - start)) s)"
    passed=$((passed + 1))
    return 0
  fi
  echo "<== $name: FAILED ($((SECONDS - start)) s)"
  failed=$((failed + 1))
  failures+=("$name")
  return 1
}

skip() {
  echo
  echo "--- $1: skipped ($2)"
  skipped=$((skipped + 1))
}

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Seeds for the fuzzers: third-party archives when present, the media archive, and one
# stored, one packed and one solid archive made by our own packer.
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

run_fuzzer() {
  local exe="$1" seeds="$2" fuzz_seconds="$3"
  local name work
  name="$(basename "$exe")"
  work="$asan/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  # A target may bring seeds of its own format in fuzz/seeds/<target name>/.
  local own=()
  [[ -d "$root/fuzz/seeds/$name" ]] && own=("$root/fuzz/seeds/$name")
  if "$exe" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$seeds" "${own[@]}" > "$work/log.txt" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$work/log.txt" || true
    return 0
  fi
  tail -n 60 "$work/log.txt"
  echo "log: $work/log.txt; crashing inputs: $work/artifacts/"
  return 1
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
    # shellcheck disable=SC2086  # the extra arguments are meant to split
    step "ctest build-asan/ (ASan+UBSan)" ctest --test-dir "$asan" --output-on-failure \
      --parallel "$jobs" ${KELVO_ASAN_CTEST_ARGS:-}
    if [[ "$fuzz_budget" -le 0 ]]; then
      skip "fuzzing" "KELVO_FUZZ_SECONDS=$fuzz_budget"
    elif step "fuzz seeds" prepare_seeds "$asan/fuzz-work/seeds" "$asan/tools/kelvo-archive"; then
      mapfile -t fuzzers < "$asan/fuzzers.txt"
      # One budget for all targets, so that a new target does not lengthen the run.
      per_target=$((fuzz_budget / ${#fuzzers[@]}))
      [[ $per_target -lt 10 ]] && per_target=10
      for exe in "${fuzzers[@]}"; do
        step "fuzz $(basename "$exe") (${per_target} s)" run_fuzzer "$exe" \
          "$asan/fuzz-work/seeds" "$per_target"
      done
    else
      skip "fuzzing" "no seeds"
    fi
  else
    skip "ctest build-asan/ and fuzzing" "build failed"
  fi
fi

echo
echo "test.sh finished in $((SECONDS - started)) s"
for f in "${failures[@]}"; do echo "  failed: $f"; done
if [[ $skipped -gt 0 ]]; then
  echo "summary: $passed passed, $failed failed, $skipped skipped"
else
  echo "summary: $passed passed, $failed failed"
fi
[[ $failed -eq 0 ]]
