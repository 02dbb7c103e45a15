#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# builds the fuzz targets with clang and runs each briefly, then runs every
# test offscreen (CTest's summary is the last thing printed). Usage: bash scripts/test.sh   (as root on a fresh Debian 12 machine)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/setup-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d /tmp/corvane-rt-XXXXXX)"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
JOBS="$(nproc)"

BUILD="${CORVANE_TEST_BUILD:-$ROOT/build-test}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=ON > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS"

# Fuzz targets: a separate clang build of only the code they reach.
FUZZ="${CORVANE_FUZZ_BUILD:-$ROOT/build-fuzz}"
cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF > "$FUZZ.configure.log" 2>&1 \
  || { cat "$FUZZ.configure.log"; exit 1; }
cmake --build "$FUZZ" -j "$JOBS" --target fuzzers
FUZZ_SECONDS="${CORVANE_FUZZ_SECONDS:-20}"
fuzz_failed=0
for f in "$FUZZ"/fuzzers/fuzz_*; do
  [[ -x "$f" ]] || continue
  name="$(basename "$f")"
  corpus="$(mktemp -d)"
  seeds="$ROOT/fuzz/${name#fuzz_}/corpus"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  # Crash inputs go to the fuzz build folder, not into the source tree.
  if "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=0 \
        -artifact_prefix="$FUZZ/$name-" "${args[@]}" > "$corpus.log" 2>&1; then
    echo "fuzz $name: no crash in ${FUZZ_SECONDS}s"
  else
    echo "fuzz $name: FAILED (inputs kept as $FUZZ/$name-*)"; tail -50 "$corpus.log"; fuzz_failed=1
  fi
  rm -rf "$corpus" "$corpus.log"
done

ctest_rc=0
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" || ctest_rc=$?
if ((fuzz_failed)); then
  echo "A fuzz target failed (see above)."
  exit 1
fi
exit "$ctest_rc"
