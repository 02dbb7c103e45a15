#!/usr/bin/env bash
# scripts/make-demo.sh fills a demo folder with the demo's own files (demo/)
# and the defaults for the rest, and links the simulated PLC and the bridge
# from the build that scripts/run.sh made (build/ unless CORVANE_BUILD says
# otherwise); scripts/run.sh builds (here with a stand-in cmake), makes the
# demo folder and runs the demo's programs in the demo's runtime folder.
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

# run.sh itself, in a copy of the tree whose package step does nothing, with
# a cmake that only notes its arguments and a build whose programs note what
# they were given.
cp "$SRC/scripts/run.sh" "$T/root/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$T/root/scripts/setup-deps.sh"
mkdir -p "$T/tools"
printf '#!/bin/sh\necho "$*" >> "%s/cmake.log"\n' "$T" > "$T/tools/cmake"
# The X server of display :99 answers; any other display is gone.
printf '#!/bin/sh\n[ "$DISPLAY" = :99 ] || { echo "Error: Cannot open display" >&2; exit 1; }\necho "1600 1000"\n' \
  > "$T/tools/xdotool"
chmod +x "$T/tools/cmake" "$T/tools/xdotool"
RB="$T/root/build"
mkdir -p "$RB/bin"
cat > "$RB/bin/sensorsim" << STUB
#!/bin/sh
echo "\$*" > "$T/sensorsim.args"
exec sleep 60
STUB
cat > "$RB/bin/plcsim" << STUB
#!/bin/sh
echo "\$* rt=\$XDG_RUNTIME_DIR" >> "$T/plcsim.calls"
[ "\$1" = serve ] || exit 0
echo "plcsim: serving" >&2
exec sleep 60
STUB
cat > "$RB/bin/CorvaneRGA" << STUB
#!/bin/sh
{
  echo "home=\$CORVANE_HOME"
  echo "rt=\$XDG_RUNTIME_DIR"
  echo "mode=\$(stat -c %a "\$XDG_RUNTIME_DIR")"
  echo "args=\$*"
  echo "plc-before=\$(grep -c '^serve' "$T/plcsim.calls" 2> /dev/null)"
} > "$T/program.env"
exit 0
STUB
chmod +x "$RB/bin/"*
rm -rf "$RB/demo"
run_demo() { env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DISPLAY PATH="$T/tools:$PATH" "$@" bash "$T/root/scripts/run.sh" -nologo; }

# Without a display run.sh stops before building, saying why.
: > "$T/cmake.log"
if run_demo > "$T/out" 2>&1; then fail "run.sh without a display went on"; fi
grep -q "no display" "$T/out" || fail "run.sh without a display did not say so: $(cat "$T/out")"
[[ ! -s "$T/cmake.log" ]] || fail "run.sh without a display built"
if run_demo DISPLAY=:99 QT_QPA_PLATFORM=offscreen > "$T/out" 2>&1; then fail "run.sh went on offscreen"; fi
# A display that is set but does not answer stops it before building too.
if run_demo DISPLAY=:98 > "$T/out" 2>&1; then fail "run.sh on a display that does not answer went on"; fi
grep -q "the display :98 does not answer" "$T/out" || fail "run.sh did not say the display does not answer: $(cat "$T/out")"
[[ ! -s "$T/cmake.log" ]] || fail "run.sh built for a display that does not answer"

# On a display: it builds with CORVANE_JOBS jobs, makes the demo folder from
# its own build, starts the simulator with the demo's configuration and runs
# the program in a fixed runtime folder of the demo folder, which it prints
# and removes afterwards.
: > "$T/cmake.log"
: > "$T/plcsim.calls"
run_demo DISPLAY=:99 CORVANE_JOBS=3 > "$T/out" 2>&1 || fail "run.sh failed: $(cat "$T/out")"
DEMO="$RB/demo"
grep -q -- "--build $RB -j 3" "$T/cmake.log" || fail "CORVANE_JOBS not used: $(cat "$T/cmake.log")"
[[ "$(readlink "$DEMO/Pexo/exe/Pexor")" == "$RB/bin/plcsim" ]] || fail "run.sh does not pass its build"
grep -q -- "--config $DEMO/sensorsim.ini" "$T/sensorsim.args" || fail "run.sh does not give sensorsim the demo's configuration"
grep -qx "home=$DEMO" "$T/program.env" || fail "the program's home: $(cat "$T/program.env")"
grep -qx "rt=$DEMO/runtime" "$T/program.env" || fail "the program's runtime folder: $(cat "$T/program.env")"
grep -qx "mode=700" "$T/program.env" || fail "the runtime folder is not private: $(cat "$T/program.env")"
grep -qx "args=-nologo" "$T/program.env" || fail "run.sh does not pass its arguments on"
grep -q "Runtime folder: $DEMO/runtime" "$T/out" || fail "run.sh does not print the runtime folder"
[[ ! -e "$DEMO/runtime" ]] || fail "the runtime folder is left behind"
grep -qx "remove rt=$DEMO/runtime" "$T/plcsim.calls" || fail "the PLC image is not removed"
if grep -q "^serve" "$T/plcsim.calls"; then fail "plcsim served with the PLC link off"; fi

# With the PLC link on, the simulated PLC plays the demo's plant before the
# program starts.
: > "$T/plcsim.calls"
sed -i 's/^PlcFlag=0/PlcFlag=1/; s/^ClusterFlag=0/ClusterFlag=1/; s/^AutoMesFlag=0/AutoMesFlag=1/' "$DEMO/CorvaneRGA.INI"
run_demo DISPLAY=:99 > "$T/out" 2>&1 || fail "run.sh with the PLC link failed: $(cat "$T/out")"
grep -qx "serve --script $DEMO/plant.plcsim rt=$DEMO/runtime" "$T/plcsim.calls" \
  || fail "plcsim did not play the demo's plant: $(cat "$T/plcsim.calls")"
grep -qx "plc-before=1" "$T/program.env" || fail "plcsim was not serving before the program started"
grep -qx "remove rt=$DEMO/runtime" "$T/plcsim.calls" || fail "the PLC image is not removed"
[[ ! -e "$DEMO/runtime" ]] || fail "the runtime folder is left behind"

# A second run.sh while the demo runs (its program holds the instance lock in
# the runtime folder) says so, fails and touches nothing: no build, no
# simulator, no PLC call, the runtime folder and the demo folder as they were.
mkdir -m 700 "$DEMO/runtime"
echo "image" > "$DEMO/runtime/plc-image"
exec 9> "$DEMO/runtime/CorvaneRGA.lock"
flock -n 9 || fail "the test could not take the demo's lock"
: > "$T/cmake.log"
: > "$T/plcsim.calls"
rm -f "$T/sensorsim.args" "$T/program.env"
before="$(cd "$DEMO" && find . -printf '%p %s %T@\n' | sort)"
if run_demo DISPLAY=:99 > "$T/out" 2>&1 9>&-; then fail "a second run.sh went on beside the running demo"; fi
grep -qx "run.sh: the demo is already running in $DEMO; close it first" "$T/out" \
  || fail "a second run.sh did not say the demo runs: $(cat "$T/out")"
[[ ! -s "$T/cmake.log" && ! -s "$T/plcsim.calls" && ! -e "$T/sensorsim.args" && ! -e "$T/program.env" ]] \
  || fail "a second run.sh built or started programs"
[[ "$(cd "$DEMO" && find . -printf '%p %s %T@\n' | sort)" == "$before" ]] || fail "a second run.sh changed the demo folder"
# Once the demo has ended its lock is free: a lock file left behind does not stop the next run.
exec 9>&-
run_demo DISPLAY=:99 > "$T/out" 2>&1 || fail "run.sh after the demo ended failed: $(cat "$T/out")"
[[ ! -e "$DEMO/runtime" ]] || fail "the runtime folder is left behind"
echo "ok"
