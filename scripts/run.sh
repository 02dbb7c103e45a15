#!/usr/bin/env bash
# Builds the programs and runs CorvaneRGA on a demo program folder, with the
# sensor simulator answering for the demo's sensors on loopback.
# Usage: bash scripts/run.sh   (as root on a fresh Debian 12 machine)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/setup-deps.sh

BUILD="${CORVANE_BUILD:-$ROOT/build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$(nproc)"

DEMO="${CORVANE_DEMO_DIR:-$BUILD/demo}"
CORVANE_BUILD="$BUILD" bash scripts/make-demo.sh "$DEMO"

export CORVANE_HOME="$DEMO"
export CORVANE_PROFILE="$DEMO/profile.ini"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: running offscreen (set DISPLAY to see the windows)."
  export QT_QPA_PLATFORM=offscreen
fi
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$(mktemp -d /tmp/corvane-rt-XXXXXX)"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

SIM_PID=""
if [[ -x "$BUILD/bin/sensorsim" ]]; then
  # The demo's configuration makes sensor 1 cross its recipe's limits now and then.
  SIM_CONFIG=()
  [[ -f "$DEMO/sensorsim.ini" ]] && SIM_CONFIG=(--config "$DEMO/sensorsim.ini")
  "$BUILD/bin/sensorsim" --ini "$DEMO/CorvaneRGA.INI" --profile "$CORVANE_PROFILE" "${SIM_CONFIG[@]}" \
    --parent-pid $$ > "$DEMO/sensorsim.log" 2>&1 &
  SIM_PID=$!
  trap '[[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2>/dev/null || true' EXIT
fi

"$BUILD/bin/CorvaneRGA" "$@"
