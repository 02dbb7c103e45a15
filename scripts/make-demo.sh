#!/usr/bin/env bash
# Creates (or refreshes the missing files of) a demo program folder from the
# default settings files kept under resources/defaults. Existing files are kept
# so that a demo's recipes and settings survive the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO="${1:?usage: make-demo.sh <folder>}"
mkdir -p "$DEMO"
if [[ -d resources/defaults ]]; then
  for f in resources/defaults/*; do
    [[ -e "$f" ]] || continue
    target="$DEMO/$(basename "$f")"
    [[ -e "$target" ]] || cp -r "$f" "$target"
  done
fi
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
  [[ -e "$DEMO/PLCIF.INI" ]] || cp tools/plcsim/PLCIF.INI.example "$DEMO/PLCIF.INI"
fi
# The bridge beside the main program, with example board settings. It reads
# its settings from CORVANE_HOME, which the main program passes on.
NEROVEX="$BUILD/bin/Nerovex"
if [[ -x "$NEROVEX" ]]; then
  [[ -e "$DEMO/Nerovex" ]] || ln -s "$(realpath "$NEROVEX")" "$DEMO/Nerovex"
  [[ -e "$DEMO/CCLINK_PARAM.INI" ]] || cp bridge/CCLINK_PARAM.INI.example "$DEMO/CCLINK_PARAM.INI"
fi
