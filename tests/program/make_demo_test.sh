#!/usr/bin/env bash
# scripts/make-demo.sh links the simulated PLC and the bridge from the build
# that scripts/run.sh made (build/ unless CORVANE_BUILD says otherwise).
set -euo pipefail
SRC="${1:?usage: make_demo_test.sh <source root>}"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/root/scripts" "$T/root/tools/plcsim" "$T/root/bridge"
cp "$SRC/scripts/make-demo.sh" "$T/root/scripts/"
echo "[Setting Parameter]" > "$T/root/tools/plcsim/PLCIF.INI.example"
echo "[CCLINK]" > "$T/root/bridge/CCLINK_PARAM.INI.example"
fake_build() {
  mkdir -p "$1/bin"
  for p in plcsim Nerovex; do
    printf '#!/bin/sh\n' > "$1/bin/$p"
    chmod +x "$1/bin/$p"
  done
}
fail() { echo "FAIL: $*"; exit 1; }

# run.sh's default build folder.
fake_build "$T/root/build"
bash "$T/root/scripts/make-demo.sh" "$T/demo1"
[[ "$(readlink "$T/demo1/Pexo/exe/Pexor")" == "$T/root/build/bin/plcsim" ]] || fail "plcsim not from build/"
[[ "$(readlink "$T/demo1/Nerovex")" == "$T/root/build/bin/Nerovex" ]] || fail "Nerovex not from build/"
[[ -f "$T/demo1/PLCIF.INI" && -f "$T/demo1/CCLINK_PARAM.INI" ]] || fail "example settings missing"

# A build folder chosen for run.sh.
fake_build "$T/elsewhere"
CORVANE_BUILD="$T/elsewhere" bash "$T/root/scripts/make-demo.sh" "$T/demo2"
[[ "$(readlink "$T/demo2/Pexo/exe/Pexor")" == "$T/elsewhere/bin/plcsim" ]] || fail "plcsim not from CORVANE_BUILD"
[[ "$(readlink "$T/demo2/Nerovex")" == "$T/elsewhere/bin/Nerovex" ]] || fail "Nerovex not from CORVANE_BUILD"

# run.sh hands its build folder on.
grep -q 'CORVANE_BUILD="$BUILD" bash scripts/make-demo.sh' "$SRC/scripts/run.sh" || fail "run.sh does not pass its build"
echo "ok"
