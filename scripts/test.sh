#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets included, then runs every test offscreen; beside the
# tests, at a lower priority, it runs the fuzz targets side by side within
# one time budget (the wall time of each stage comes last, then CTest's
# summary).
# Usage: bash scripts/test.sh   (as root on a fresh Debian 12 machine)
#   CORVANE_FUZZ_SECONDS  wall-clock budget of the whole fuzz stage (default 30)
#   CORVANE_JOBS          parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

# Wall time of each stage, printed at the end (and after a failure).
# A stage that runs beside another (the fuzz stages) writes its line to
# $FUZZ_WORK/stages instead, read in when it has ended.
STAGES=()
stage_start=0
run_start=$(date +%s.%N)
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
stage_line() { printf '%-16s %7s s%s' "$1" "$2" "${3:-}"; }
begin_stage() { stage_name="$1"; stage_start=$(date +%s.%N); echo "== $1"; }
end_stage() { STAGES+=("$(stage_line "$stage_name" "$(seconds_since "$stage_start")")"); }
CTEST_LOG="$(mktemp /tmp/corvane-ctest-XXXXXX)"
FUZZ_WORK="$(mktemp -d /tmp/corvane-fuzz-XXXXXX)"
FUZZ_PID=""
# Ends a process and everything it started (the fuzz run and its fuzzers).
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
print_stages() {
  if [[ -n "$FUZZ_PID" ]] && kill -0 "$FUZZ_PID" 2>/dev/null; then kill_tree "$FUZZ_PID"; fi
  echo "Stage wall times ($JOBS jobs):"
  for s in "${STAGES[@]}"; do echo "  $s"; done
  echo "  $(stage_line total "$(seconds_since "$run_start")")"
  # CTest's summary stays the last line, for whoever reads the run's end.
  grep -E "tests passed, [0-9]+ tests failed" "$CTEST_LOG" | tail -1 || true
  rm -rf "$CTEST_LOG" "$FUZZ_WORK"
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
# The sanitizer build is compiled by clang: with the sanitizers on it took
# about 60 % of g++'s time for the same file (the program's own builds stay
# with g++). Line tables only (-g1): a sanitizer's report needs each frame's
# file and line, not the variables, and full debug information (-g, which a
# Debug build of one's own keeps) made every file slower to compile. The
# benchmarks are not built here: nothing in the test run starts them. Its
# executables (some 130 of them, each with the whole program and the
# sanitizers' runtime) are linked by lld, about three times as fast as the
# default linker.
# The fuzz targets are part of this build: every object carries the
# coverage counters libFuzzer steers by (about 3 % more compile time), so
# the fuzzers link the same objects as the tests instead of a second build
# compiling the program again beside the tests.
# A build folder configured with another compiler is configured afresh.
if [[ -f "$BUILD/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
end_stage
begin_stage "build"
# Free space before and after: a full disk shows up as a failed link.
df -h "$BUILD" | tail -1
cmake --build "$BUILD" -j "$JOBS"
df -h "$BUILD" | tail -1
end_stage

# Fuzz targets: built above with the tests; the fuzzers run beside the
# tests, niced: the tests leave most processors idle (they wait for
# programs, sockets and virtual X servers). Their output is printed after
# the tests.
FUZZ="$BUILD/fuzzers"
FUZZ_LOG="$FUZZ_WORK/output.log"

# All targets share one wall-clock budget: as many run at once as there are
# jobs, and each gets the budget divided by the number of rounds that takes
# (never less than 5 s), so more targets or fewer processors do not lengthen
# the stage.
FUZZ_BUDGET="${CORVANE_FUZZ_SECONDS:-30}"
run_fuzzer() {
  local f="$1" per_target="$2" name corpus seeds args
  name="$(basename "$f")"
  corpus="$FUZZ_WORK/$name.corpus"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/${name#fuzz_}/corpus"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  # Crash inputs go to the fuzzers' build folder, not into the source tree; a
  # file an input makes under a relative name, or in the program's folder
  # (CORVANE_HOME: the fuzzers' own folder is part of the test build, whose
  # files the tests' leftover check watches), lands in the target's own
  # folder of this run.
  mkdir -p "$FUZZ_WORK/$name.run"
  if (cd "$FUZZ_WORK/$name.run" && CORVANE_HOME="$FUZZ_WORK/$name.run" "$f" -max_total_time="$per_target" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -print_final_stats=0 -artifact_prefix="$FUZZ/$name-" "${args[@]}") > "$FUZZ_WORK/$name.log" 2>&1; then
    echo "fuzz $name: no crash in ${per_target}s"
  else
    echo "fuzz $name: FAILED (inputs kept as $FUZZ/$name-*)"
    tail -50 "$FUZZ_WORK/$name.log"
    touch "$FUZZ_WORK/$name.failed"
  fi
}
fuzz_run() {
  local start targets=() rounds per_target f
  start=$(date +%s.%N)
  for f in "$FUZZ"/fuzz_*; do [[ -x "$f" ]] && targets+=("$f"); done
  if ((${#targets[@]} == 0)); then
    echo "No fuzz target was built in $FUZZ."
    touch "$FUZZ_WORK/build.failed"
    return 1
  fi
  rounds=$(( (${#targets[@]} + JOBS - 1) / JOBS ))
  ((rounds > 0)) || rounds=1
  per_target=$(( FUZZ_BUDGET / rounds ))
  ((per_target >= 5)) || per_target=5
  for f in "${targets[@]}"; do
    while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || true; done
    run_fuzzer "$f" "$per_target" &
  done
  wait
  echo "$(stage_line "fuzz run" "$(seconds_since "$start")" "  (beside the tests)")" >> "$FUZZ_WORK/stages"
}
echo "== fuzz run (beside the tests; its output follows the tests)"
( renice -n 10 -p "$BASHPID" > /dev/null 2>&1 || true
  fuzz_run
) > "$FUZZ_LOG" 2>&1 &
FUZZ_PID=$!

begin_stage "tests"
# CTest starts the tests that took longest in its last run first, so that
# they do not form the run's tail; a new build folder has no last run, and
# its tests would start in the order they were declared, the long ones of
# the real programs late. tests/ctest-costs.txt holds the times of a whole
# run (README, "Tests") for that first run.
COSTS="$BUILD/Testing/Temporary/CTestCostData.txt"
if [[ ! -s "$COSTS" ]]; then
  mkdir -p "$(dirname "$COSTS")"
  cp "$ROOT/tests/ctest-costs.txt" "$COSTS"
fi
ctest_rc=0
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" 2>&1 | tee "$CTEST_LOG" || ctest_rc=${PIPESTATUS[0]}
end_stage
wait "$FUZZ_PID" || true
FUZZ_PID=""
echo "== fuzz run (beside the tests)"
cat "$FUZZ_LOG"
[[ -f "$FUZZ_WORK/stages" ]] && mapfile -t -O "${#STAGES[@]}" STAGES < "$FUZZ_WORK/stages"
if [[ -f "$FUZZ_WORK/build.failed" ]]; then
  echo "The fuzz targets are missing (see above)."
  exit 1
fi
if compgen -G "$FUZZ_WORK/*.failed" > /dev/null; then
  echo "A fuzz target failed (see above)."
  exit 1
fi
exit "$ctest_rc"
