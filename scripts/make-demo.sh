#!/usr/bin/env bash
# Creates (or refreshes the missing files of) a demo program folder: the
# demo's own files from demo/ (equipment map, PLC address and board settings,
# profile, the recipe file with the "Demo Trend" recipe, the simulator's
# configuration), then the default settings files of resources/defaults for
# everything else. Existing files are kept so that a demo's recipes and
# settings survive the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO="${1:?usage: make-demo.sh <folder>}"
mkdir -p "$DEMO"
copy_missing() {
  [[ -d "$1" ]] || return 0
  for f in "$1"/*; do
    [[ -e "$f" ]] || continue
    target="$DEMO/$(basename "$f")"
    [[ -e "$target" ]] || cp -r "$f" "$target"
  done
}
copy_missing demo
copy_missing resources/defaults
# The companion programs come from the build scripts/run.sh made
# (CORVANE_BUILD, by default build/), else from the test build.
BUILD="${CORVANE_BUILD:-${CORVANE_BUILD_DIR:-}}"
if [[ -z "$BUILD" ]]; then
  BUILD=build
  [[ -d "$BUILD/bin" ]] || BUILD=build-test
fi
# The simulated PLC stands in for the measurement server when a build holds it.
PLCSIM="$BUILD/bin/plcsim"
if [[ -x "$PLCSIM" ]]; then
  mkdir -p "$DEMO/Pexo/exe"
  [[ -e "$DEMO/Pexo/exe/Pexor" ]] || ln -s "$(realpath "$PLCSIM")" "$DEMO/Pexo/exe/Pexor"
fi
# The bridge beside the main program (its board settings come from demo/). It
# reads its settings from CORVANE_HOME, which the main program passes on.
NEROVEX="$BUILD/bin/Nerovex"
if [[ -x "$NEROVEX" ]]; then
  [[ -e "$DEMO/Nerovex" ]] || ln -s "$(realpath "$NEROVEX")" "$DEMO/Nerovex"
fi
