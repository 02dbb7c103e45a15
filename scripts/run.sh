#!/usr/bin/env bash
# Builds the programs and runs CorvaneRGA on a demo program folder, with the
# sensor simulator answering for the demo's sensors on loopback.
# Usage: bash scripts/run.sh   (as root on a fresh Debian 12 machine, on a display)
#   CORVANE_JOBS       parallel build jobs (default: the number of processors)
#   CORVANE_BUILD      build folder (default build/)
#   CORVANE_DEMO_DIR   demo program folder (default <build folder>/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

# The demo opens with the Sensor Setting window, which waits for OK: without
# a screen nobody can give it, so there is no point in building first.
case "${QT_QPA_PLATFORM:-}" in
  offscreen* | minimal*)
    echo "run.sh: QT_QPA_PLATFORM=$QT_QPA_PLATFORM shows no windows, and the demo's Sensor Setting window" >&2
    echo "waits for a click on OK. Unset QT_QPA_PLATFORM and run it on a display." >&2
    exit 2
    ;;
  eglfs* | linuxfb* | vnc* | vkkhrdisplay*) ;;
  *)
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
      echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). The demo's Sensor Setting" >&2
      echo "window waits for a click on OK, so the demo needs a screen: run it in a desktop session," >&2
      echo "or on a virtual one, e.g.  Xvfb :5 & DISPLAY=:5 bash scripts/run.sh" >&2
      exit 2
    fi
    ;;
esac

JOBS="${CORVANE_JOBS:-$(nproc)}"
BUILD="${CORVANE_BUILD:-$ROOT/build}"
[[ "$BUILD" == /* ]] || BUILD="$ROOT/$BUILD"
DEMO="${CORVANE_DEMO_DIR:-$BUILD/demo}"
[[ "$DEMO" == /* ]] || DEMO="$ROOT/$DEMO"
RT="$DEMO/runtime"

# A demo already running in this folder holds the program's instance lock in
# the runtime folder: building, making the folder or starting a second
# simulator would pull its programs and files from under it, and the clean-up
# below would remove its runtime folder. Opening an existing lock file
# changes nothing.
LOCK="$RT/CorvaneRGA.lock"
if [[ -f "$LOCK" ]] && ! flock -n "$LOCK" true 2> /dev/null; then
  echo "run.sh: the demo is already running in $DEMO; close it first" >&2
  exit 3
fi

bash scripts/setup-deps.sh

# A DISPLAY left from another session names a server that is gone: the build
# would take minutes before the program found out.
if [[ -n "${DISPLAY:-}" ]]; then
  if ! timeout 10 xdotool getdisplaygeometry > /dev/null 2>&1; then
    echo "run.sh: the display $DISPLAY does not answer. Run the demo in a desktop session, or on a" >&2
    echo "virtual screen, e.g.  Xvfb :5 & DISPLAY=:5 bash scripts/run.sh" >&2
    exit 2
  fi
elif [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
  socket="$WAYLAND_DISPLAY"
  [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-}/$socket"
  if [[ ! -S "$socket" ]]; then
    echo "run.sh: the Wayland display $WAYLAND_DISPLAY has no socket ($socket)." >&2
    exit 2
  fi
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF > "$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS"

CORVANE_BUILD="$BUILD" bash scripts/make-demo.sh "$DEMO"

export CORVANE_HOME="$DEMO"
export CORVANE_PROFILE="$DEMO/profile.ini"

# One runtime folder for every run of this demo folder: the PLC image is named
# after it, so plcsim or Bitwatch started from another shell with the same
# XDG_RUNTIME_DIR see the demo's words. A Wayland display is named relative to
# the session's runtime folder; it keeps its full path.
if [[ -n "${WAYLAND_DISPLAY:-}" && "$WAYLAND_DISPLAY" != /* && -n "${XDG_RUNTIME_DIR:-}" ]]; then
  export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi
mkdir -p "$RT"
chmod 700 "$RT"
export XDG_RUNTIME_DIR="$RT"

SIM_PID=""
PLC_PID=""
cleanup() {
  [[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2> /dev/null || true
  if [[ -n "$PLC_PID" ]]; then
    kill "$PLC_PID" 2> /dev/null || true
    wait "$PLC_PID" 2> /dev/null || true
  fi
  # The PLC image lives in shared memory until its name is removed.
  [[ -x "$BUILD/bin/plcsim" ]] && "$BUILD/bin/plcsim" remove > /dev/null 2>&1 || true
  rm -rf "$RT"
}
trap cleanup EXIT

echo "Demo folder:    $DEMO"
echo "Runtime folder: $RT"
echo "  (from another shell: XDG_RUNTIME_DIR=$RT $BUILD/bin/plcsim get D1000 70)"

if [[ -x "$BUILD/bin/sensorsim" ]]; then
  # The demo's configuration makes sensor 1 cross its recipe's limits now and then.
  SIM_CONFIG=()
  [[ -f "$DEMO/sensorsim.ini" ]] && SIM_CONFIG=(--config "$DEMO/sensorsim.ini")
  "$BUILD/bin/sensorsim" --ini "$DEMO/CorvaneRGA.INI" --profile "$CORVANE_PROFILE" "${SIM_CONFIG[@]}" \
    --parent-pid $$ > "$DEMO/sensorsim.log" 2>&1 &
  SIM_PID=$!
fi

# With the PLC link on, the simulated PLC plays the demo's plant: it is started
# here, before the program, which then finds its measurement server running.
if grep -Eq '^[[:space:]]*PlcFlag[[:space:]]*=[[:space:]]*1' "$DEMO/CorvaneRGA.INI" \
  && [[ -x "$BUILD/bin/plcsim" && -f "$DEMO/plant.plcsim" ]]; then
  echo "PLC link on: plcsim plays $DEMO/plant.plcsim (log: $DEMO/plcsim.log)"
  "$BUILD/bin/plcsim" serve --script "$DEMO/plant.plcsim" > "$DEMO/plcsim.log" 2>&1 &
  PLC_PID=$!
  for _ in $(seq 1 100); do
    grep -q "serving" "$DEMO/plcsim.log" 2> /dev/null && break
    kill -0 "$PLC_PID" 2> /dev/null || { cat "$DEMO/plcsim.log" >&2; exit 1; }
    sleep 0.1
  done
fi

set +e
"$BUILD/bin/CorvaneRGA" "$@"
rc=$?
set -e
exit "$rc"
