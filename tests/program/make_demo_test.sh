#!/usr/bin/env bash
# scripts/make-demo.sh fills a demo folder with the demo's own files (demo/)
# and the defaults for the rest, and links the simulated PLC and the bridge
# from the build that scripts/run.sh made (build/ unless CORVANE_BUILD says
# otherwise).
set -euo pipefail
SRC="${1:?usage: make_demo_test.sh <source root>}"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/root/scripts" "$T/root/resources"
cp "$SRC/scripts/make-demo.sh" "$T/root/scripts/"
cp -r "$SRC/demo" "$T/root/demo"
cp -r "$SRC/resources/defaults" "$T/root/resources/defaults"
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
# The demo's own files, and the defaults for everything the demo does not bring.
for f in "$SRC"/demo/*; do
  cmp -s "$f" "$T/demo1/$(basename "$f")" || fail "demo/$(basename "$f") not in the demo folder"
done
for f in "$SRC"/resources/defaults/*; do
  name="$(basename "$f")"
  [[ -e "$SRC/demo/$name" ]] && continue
  cmp -s "$f" "$T/demo1/$name" || fail "resources/defaults/$name not in the demo folder"
done
for f in EQPMAP.INI EQPMAP.png PLCIF.INI CCLINK_PARAM.INI profile.ini sensorsim.ini CorvaneRGA.RCP CorvaneRGA.INI; do
  [[ -f "$T/demo1/$f" ]] || fail "$f missing from the demo folder"
done
# A second run keeps what the demo's user changed.
echo "; changed" >> "$T/demo1/EQPMAP.INI"
bash "$T/root/scripts/make-demo.sh" "$T/demo1"
grep -q "; changed" "$T/demo1/EQPMAP.INI" || fail "a second run replaced the demo's EQPMAP.INI"

# A build folder chosen for run.sh.
fake_build "$T/elsewhere"
CORVANE_BUILD="$T/elsewhere" bash "$T/root/scripts/make-demo.sh" "$T/demo2"
[[ "$(readlink "$T/demo2/Pexo/exe/Pexor")" == "$T/elsewhere/bin/plcsim" ]] || fail "plcsim not from CORVANE_BUILD"
[[ "$(readlink "$T/demo2/Nerovex")" == "$T/elsewhere/bin/Nerovex" ]] || fail "Nerovex not from CORVANE_BUILD"

# run.sh hands its build folder on.
grep -q 'CORVANE_BUILD="$BUILD" bash scripts/make-demo.sh' "$SRC/scripts/run.sh" || fail "run.sh does not pass its build"
# ... and starts the simulator with the demo's configuration.
grep -q -- '--config "$DEMO/sensorsim.ini"' "$SRC/scripts/run.sh" || fail "run.sh does not give sensorsim the demo's configuration"
echo "ok"
