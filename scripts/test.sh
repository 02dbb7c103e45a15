#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# builds the fuzz targets with clang and runs them side by side within one
# time budget, then runs every test offscreen (CTest's summary comes last,
# followed by the wall time of each stage).
# Usage: bash scripts/test.sh   (as root on a fresh Debian 12 machine)
#   CORVANE_FUZZ_SECONDS  wall-clock budget of the whole fuzz stage (default 30)
#   CORVANE_JOBS          parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

# Wall time of each stage, printed at the end (and after a failure).
STAGES=()
stage_start=0
begin_stage() { stage_name="$1"; stage_start=$(date +%s.%N); echo "== $1"; }
end_stage() {
  local secs
  secs=$(awk -v a="$stage_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  STAGES+=("$(printf '%-16s %7s s' "$stage_name" "$secs")")
}
CTEST_LOG="$(mktemp /tmp/corvane-ctest-XXXXXX)"
print_stages() {
  echo "Stage wall times ($JOBS jobs):"
  for s in "${STAGES[@]}"; do echo "  $s"; done
  # CTest's summary stays the last line, for whoever reads the run's end.
  grep -E "tests passed, [0-9]+ tests failed" "$CTEST_LOG" | tail -1 || true
  rm -f "$CTEST_LOG"
}
JOBS="${CORVANE_JOBS:-$(nproc)}"
trap print_stages EXIT

begin_stage "packages"
bash scripts/setup-deps.sh
end_stage

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d /tmp/corvane-rt-XXXXXX)"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The compiler cache (when installed) keeps precompiled headers usable.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

BUILD="${CORVANE_TEST_BUILD:-$ROOT/build-test}"
begin_stage "configure"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=ON > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
end_stage
begin_stage "build"
# Free space before and after: a full disk shows up as a failed link.
df -h "$BUILD" | tail -1
cmake --build "$BUILD" -j "$JOBS"
df -h "$BUILD" | tail -1
end_stage

# Fuzz targets: a separate clang build of only the code they reach.
FUZZ="${CORVANE_FUZZ_BUILD:-$ROOT/build-fuzz}"
begin_stage "fuzz build"
cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF > "$FUZZ.configure.log" 2>&1 \
  || { cat "$FUZZ.configure.log"; exit 1; }
cmake --build "$FUZZ" -j "$JOBS" --target fuzzers
end_stage

# All targets share one wall-clock budget: as many run at once as there are
# jobs, and each gets the budget divided by the number of rounds that takes
# (never less than 5 s), so more targets or fewer processors do not lengthen
# the stage.
begin_stage "fuzz run"
FUZZ_BUDGET="${CORVANE_FUZZ_SECONDS:-30}"
targets=()
for f in "$FUZZ"/fuzzers/fuzz_*; do [[ -x "$f" ]] && targets+=("$f"); done
rounds=$(( (${#targets[@]} + JOBS - 1) / JOBS ))
((rounds > 0)) || rounds=1
per_target=$(( FUZZ_BUDGET / rounds ))
((per_target >= 5)) || per_target=5
FUZZ_WORK="$(mktemp -d /tmp/corvane-fuzz-XXXXXX)"
run_fuzzer() {
  local f="$1" name corpus seeds args
  name="$(basename "$f")"
  corpus="$FUZZ_WORK/$name.corpus"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/${name#fuzz_}/corpus"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  # Crash inputs go to the fuzz build folder, not into the source tree; a
  # file an input makes under a relative name lands in the target's own
  # folder of this run.
  mkdir -p "$FUZZ_WORK/$name.run"
  if (cd "$FUZZ_WORK/$name.run" && "$f" -max_total_time="$per_target" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -print_final_stats=0 -artifact_prefix="$FUZZ/$name-" "${args[@]}") > "$FUZZ_WORK/$name.log" 2>&1; then
    echo "fuzz $name: no crash in ${per_target}s"
  else
    echo "fuzz $name: FAILED (inputs kept as $FUZZ/$name-*)"
    tail -50 "$FUZZ_WORK/$name.log"
    touch "$FUZZ_WORK/$name.failed"
  fi
}
for f in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || true; done
  run_fuzzer "$f" &
done
wait
fuzz_failed=0
compgen -G "$FUZZ_WORK/*.failed" > /dev/null && fuzz_failed=1
rm -rf "$FUZZ_WORK"
end_stage

begin_stage "tests"
ctest_rc=0
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" 2>&1 | tee "$CTEST_LOG" || ctest_rc=${PIPESTATUS[0]}
end_stage
if ((fuzz_failed)); then
  echo "A fuzz target failed (see above)."
  exit 1
fi
exit "$ctest_rc"
