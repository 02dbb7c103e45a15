#!/usr/bin/env bash
# A long run of the real program: 32 simulated sensors measuring a Trend
# under datagram loss and unit faults, stopped with SIGTERM MINUTES after
# every sensor measures. Builds nothing: it uses the built CorvaneRGA,
# sensorsim and soakcheck.
#
# The run's timeline starts when every sensor measures (each unit's first
# answered "DD" in the simulator's log), not when the program starts: on a
# busy machine the program may take many seconds to connect its sensors (or,
# with the plant's links, to reach the operator's Remote choice), and a
# fault placed on the program's clock would then fall before a sensor ever
# measured. The script waits for that moment up to CORVANE_SOAK_MEASURE_LIMIT
# seconds (the stop then follows at once, and the report fails with "not
# every sensor measured"); from it, the silent unit's spells (sent to the
# simulator through its control file) and, with --plant, plcsim's valve
# cycles (held until plcsim gets SIGUSR1) are counted, and MINUTES later
# the program gets SIGTERM.
#
# Usage: scripts/soak.sh [--plant] MINUTES
#   CORVANE_BUILD       build folder holding bin/ (default build/, else build-test/)
#   CORVANE_SOAK_DIR    work folder (default: a new /tmp/corvane-soak-XXXXXX, kept)
#   CORVANE_SOAK_PORTS  "listen,reply": first UDP ports of the units and of the
#                       program (default: 61001,62001)
#   CORVANE_SOAK_SENSORS     sensors (default 32)
#   CORVANE_SOAK_SILENCE_AT  seconds after every sensor measures of the first
#                       spell of silence of the silent unit (default 600, then
#                       every 600)
#   CORVANE_SOAK_MEASURE_LIMIT  seconds from the program's start that the run
#                       waits for every sensor to measure (default 600; 32
#                       sensors need over three minutes on an idle machine)
#   CORVANE_SOAK_SILENT      the silent unit (default 7, at most the sensors)
#   CORVANE_SOAK_RT_NAME     name of the runtime folder in /dev/shm, before its
#                       random end (default corvane-soak-rt; the CTests use
#                       corvane-test-<tag>-soak-rt, a name of their build's
#                       tests' runtime folders)
# Prints the report (README, "Soak run") and exits 1 when a good reply the
# link waited for is missing, a reply the link took has no record, a run
# file does not read to its last record, the memory beyond the record tables
# grows more than 5 % once all measure or keeps climbing over the second
# half, a box has no injected fault to explain it, or the program does not
# end cleanly.
#
# --plant: the plant's links as well, each checked against the records
# (scripts/soak-plant.sh tells what runs and the README's "Plant soak run"
# the checks):
#   CORVANE_SOAK_HOST   "tcp" (default): the host data link; "serial": the
#                       serial host line instead (the program runs one of the
#                       two at a time)
#   CORVANE_SOAK_MAX_BEHIND  per cent of the output samples that may hold a
#                       record already out of date (default 35; the one-minute
#                       CTests, in a sanitizer build beside other tests, 75)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PLANT=0
if [[ "${1:-}" == "--plant" ]]; then
  PLANT=1
  shift
fi
MINUTES="${1:?usage: scripts/soak.sh [--plant] MINUTES}"
SECONDS_TO_RUN=$(awk -v m="$MINUTES" 'BEGIN { s = m * 60; if (s < 10) exit 1; printf "%d", s }') \
  || { echo "soak: MINUTES must be a number of at least 1/6" >&2; exit 2; }

BUILD="${CORVANE_BUILD:-}"
if [[ -z "$BUILD" ]]; then
  BUILD="$ROOT/build"
  [[ -x "$BUILD/bin/CorvaneRGA" ]] || BUILD="$ROOT/build-test"
fi
TOOLS="CorvaneRGA sensorsim soakcheck"
((PLANT)) && TOOLS="$TOOLS plcsim hostsim Nerovex corvane_defaults_gen"
for p in $TOOLS; do
  [[ -x "$BUILD/bin/$p" ]] || { echo "soak: $BUILD/bin/$p is not built (set CORVANE_BUILD)" >&2; exit 2; }
done
# Which build the report is about: an AddressSanitizer build holds far more
# memory than the program alone.
BUILD_KIND=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { t = $2 } /^CORVANE_SANITIZE:/ { s = $2 }
  END { printf "%s%s", (t == "" ? "unknown type" : t), (s == "ON" ? ", sanitizers on" : s == "OFF" ? ", no sanitizers" : "") }'   "$BUILD/CMakeCache.txt" 2>/dev/null || echo "unknown type")
echo "soak: programs of $BUILD ($BUILD_KIND)"

WORK="${CORVANE_SOAK_DIR:-$(mktemp -d /tmp/corvane-soak-XXXXXX)}"
mkdir -p "$WORK"
HOME_DIR="$WORK/home"
CSV_DIR="$WORK/csv"
rm -rf "$HOME_DIR" "$CSV_DIR" "$WORK/rt"
mkdir -p "$HOME_DIR" "$CSV_DIR"
# The runtime folder (the programs' locks and local channels, the simulated
# boards' files) lies on a memory file system, as a session's runtime folder
# does on a plant machine, when /dev/shm is one: on a disk the boards' whole
# file replacements, several per sensor ten times a second, wait up to a
# second behind other programs' writes, which no real board does. Its files
# are copied into the work folder's "rt" at the end.
RT=""
if [[ -d /dev/shm && -w /dev/shm ]]; then
  RT=$(mktemp -d "/dev/shm/${CORVANE_SOAK_RT_NAME:-corvane-soak-rt}-XXXXXX" 2>/dev/null) || RT=""
fi
[[ -n "$RT" ]] || { RT="$WORK/rt"; mkdir -p "$RT"; }
chmod 700 "$RT"
keep_runtime() {
  if [[ "$RT" != "$WORK/rt" && -d "$RT" ]]; then
    mkdir -p "$WORK/rt"
    tar -C "$RT" -cf - . 2>/dev/null | tar -C "$WORK/rt" -xf - 2>/dev/null || true
    rm -rf "$RT"
  fi
}
PORTS="${CORVANE_SOAK_PORTS:-61001,62001}"
LISTEN="${PORTS%,*}"
REPLY="${PORTS#*,}"
SENSORS="${CORVANE_SOAK_SENSORS:-32}"
((SENSORS >= 1 && SENSORS <= 32)) || { echo "soak: CORVANE_SOAK_SENSORS is 1..32" >&2; exit 2; }
SILENT_SENSOR="${CORVANE_SOAK_SILENT:-7}"
((SILENT_SENSOR <= SENSORS)) || SILENT_SENSOR=$SENSORS
SILENCE_AT="${CORVANE_SOAK_SILENCE_AT:-600}"
MEASURE_LIMIT="${CORVANE_SOAK_MEASURE_LIMIT:-600}"
[[ "$SILENCE_AT" =~ ^[0-9]+$ && "$MEASURE_LIMIT" =~ ^[0-9]+$ ]] \
  || { echo "soak: CORVANE_SOAK_SILENCE_AT and CORVANE_SOAK_MEASURE_LIMIT are whole seconds" >&2; exit 2; }

# Local time of day with milliseconds, without starting a process.
clock() {
  local t=${EPOCHREALTIME/,/.} day
  printf -v day '%(%H:%M:%S)T' "${t%.*}"
  echo "$day.${t#*.}" | cut -c1-12
}
now_s() { local t=${EPOCHREALTIME/,/.}; echo "${t%.*}"; }

# --- Program folder: the shipped defaults, every sensor checked and started
# with a Trend recipe of three masses at the fastest sampling, saved "at
# Sampling", with the automatic CSV on.
cp -r "$ROOT"/resources/defaults/. "$HOME_DIR/"
INI="$HOME_DIR/CorvaneRGA.INI"
# Recipe 62: sweep speed 0 (50 ms per mass, automatic sampling: a record per
# cycle of the three masses), data save 3 ("at Sampling").
sed -i -e 's/^RCP62A=.*/RCP62A=TVL100M Trend,1,0,2,70,0,1,0,3,1,0,0,1,100,1,100,1,0/' \
       -e 's/^RCP62B=.*/RCP62B=28,1,32,1,44,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0/' \
       -e 's/^Auto_CSV_Save_Flag=.*/Auto_CSV_Save_Flag=1\nAuto_CSV_Save_Path='"${CSV_DIR//\//\\/}"'/' "$INI"
grep -q '^RCP62A=TVL100M Trend,1,0,2,70,0,1,0,3,' "$INI" && grep -q '^Auto_CSV_Save_Path=' "$INI" \
  || { echo "soak: the shipped defaults have no Trend recipe 62 or no [AUTO_CSV_SAVE]" >&2; exit 2; }
PROFILE="$WORK/profile.ini"
: > "$PROFILE"
for n in $(seq 1 "$SENSORS"); do
  # Type 0 (TVL100M), recipe 62, start option 2 "start measurement".
  printf '[Sensor%d]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n' "$n" >> "$PROFILE"
done
: > "$WORK/answers.txt"   # every box takes its default answer
: > "$WORK/box.log"

# --- Simulated units: 5 % of requests lost, 2 % of replies split, 1 % with a
# wrong sum, each unit with its own seed; sensor 7 silent for 15 s every
# 10 minutes, its spells set through the control file once every sensor
# measures.
SIM_CONFIG="$WORK/sim.ini"
: > "$SIM_CONFIG"
for n in $(seq 1 "$SENSORS"); do
  printf '[Sensor%d]\nLossRate=0.05\nSplitRate=0.02\nBadSumRate=0.01\nSeed=%d\n' "$n" "$n" >> "$SIM_CONFIG"
done
SIM_LOG="$WORK/sensorsim.log"
: > "$SIM_LOG"
SIM_CONTROL="$WORK/sim-control.txt"
: > "$SIM_CONTROL"
PLANT_ENV=() PLANT_ARGS=()
if ((PLANT)); then
  source "$ROOT/scripts/soak-plant.sh"
  plant_setup
fi

SIM_PID="" PROG_PID=""
cleanup() {
  [[ -n "$PROG_PID" ]] && kill -KILL "$PROG_PID" 2>/dev/null || true
  [[ -n "$SIM_PID" ]] && kill -TERM "$SIM_PID" 2>/dev/null || true
  if ((PLANT)); then plant_cleanup; fi
  keep_runtime
}
trap cleanup EXIT

"$BUILD/bin/sensorsim" --ini "$INI" --profile "$PROFILE" --config "$SIM_CONFIG" --log "$SIM_LOG" \
  --sensors "$SENSORS" --base-port "$LISTEN" --reply-base-port "$REPLY" --control "$SIM_CONTROL" \
  --parent-pid $$ > "$WORK/sensorsim.out" 2>&1 &
SIM_PID=$!
sleep 0.5
kill -0 "$SIM_PID" 2>/dev/null || { cat "$WORK/sensorsim.out" >&2; echo "soak: the simulator did not start" >&2; exit 2; }

# --- The program, offscreen, answering its own boxes. An ASan build keeps
# freed blocks in a quarantine that grows the resident memory for a while:
# a small quarantine, given back to the system, keeps the memory check about
# the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:thread_local_quarantine_size_kb=64:allocator_release_to_os_interval_ms=1000"
START=$(clock)
START_S=$(now_s)
env CORVANE_HOME="$HOME_DIR" CORVANE_PROFILE="$PROFILE" XDG_RUNTIME_DIR="$RT" \
    CORVANE_UNATTENDED="$WORK/answers.txt" CORVANE_BOX_LOG="$WORK/box.log" CORVANE_CTRL_HELD=1 \
    CORVANE_SENSOR_PORTS="$LISTEN,$REPLY" QT_QPA_PLATFORM=offscreen ${PLANT_ENV[@]+"${PLANT_ENV[@]}"} \
    "$BUILD/bin/CorvaneRGA" -nologo > "$WORK/program.out" 2>&1 &
PROG_PID=$!
if ((PLANT)); then plant_started; fi

# Every second: boxes shown since (with the time they were seen); every 10 s:
# resident memory and the window (main) thread's CPU ticks.
SAMPLES="$WORK/samples.txt"
BOXES="$WORK/boxes.txt"
: > "$SAMPLES"
: > "$BOXES"
boxes_seen=0
note_boxes() {
  local now lines
  now=$(clock)
  lines=$(wc -l < "$WORK/box.log")
  if ((lines > boxes_seen)); then
    tail -n +$((boxes_seen + 1)) "$WORK/box.log" | head -n $((lines - boxes_seen)) | sed "s/^/$now\t/" >> "$BOXES"
    boxes_seen=$lines
  fi
}
sample() {
  local rss ticks
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PROG_PID/status" 2>/dev/null) || return 0
  # Fields 14 and 15 (utime, stime) of the main thread; the name in
  # parentheses may hold spaces, so count from its closing parenthesis.
  ticks=$(sed 's/^.*) //' "/proc/$PROG_PID/task/$PROG_PID/stat" 2>/dev/null | awk '{ print $12 + $13 }') || return 0
  [[ -n "$rss" && -n "$ticks" ]] && echo "$(clock) $rss $ticks" >> "$SAMPLES"
}
# Whether every unit has answered a "DD" (a data request of a measurement):
# the log's lines are "time Snn command outcome", a reply's outcome its length.
all_measuring() {
  awk -v want="$SENSORS" '$3 == "DD" && $4 ~ /^[0-9]+$/ && !($2 in seen) { seen[$2] = 1; if (++count >= want) { found = 1; exit } }
    END { exit !found }' "$SIM_LOG"
}
# The faults placed on the run's timeline, from now on.
start_faults() {
  echo "Silence=$SILENT_SENSOR,15000,600000,$((SILENCE_AT * 1000))" >> "$SIM_CONTROL"
  if ((PLANT)); then plant_measuring; fi
}
ended_early=0
measuring_s=""
next_sample=$START_S
while :; do
  now=$(now_s)
  if [[ -z "$measuring_s" ]]; then
    if all_measuring; then
      measuring_s=$now
      echo "soak: every sensor measuring at $(clock), $((now - START_S)) s after the program's start; the run's $MINUTES min from then"
      start_faults
    elif ((now - START_S >= MEASURE_LIMIT)); then
      echo "soak: not every sensor measuring $MEASURE_LIMIT s after the program's start; stopping"
      break
    fi
  fi
  [[ -n "$measuring_s" ]] && ((now - measuring_s >= SECONDS_TO_RUN)) && break
  if ! kill -0 "$PROG_PID" 2>/dev/null; then ended_early=1; break; fi
  if ((now >= next_sample)); then
    sample
    next_sample=$((next_sample + 10))
  fi
  note_boxes
  sleep 1
done
sample
STOP=$(clock)
status=0
if ((ended_early)); then
  wait "$PROG_PID" || status=$?
else
  kill -TERM "$PROG_PID"
  for _ in $(seq 1 120); do kill -0 "$PROG_PID" 2>/dev/null || break; sleep 0.5; done
  if kill -0 "$PROG_PID" 2>/dev/null; then
    kill -KILL "$PROG_PID"
    status=137
    wait "$PROG_PID" 2>/dev/null || true
  else
    wait "$PROG_PID" || status=$?
  fi
fi
PROG_PID=""
note_boxes
kill -TERM "$SIM_PID" 2>/dev/null || true
wait "$SIM_PID" 2>/dev/null || true
SIM_PID=""
if ((PLANT)); then plant_stop; fi

rc=0
"$BUILD/bin/soakcheck" report --home "$HOME_DIR" --csv "$CSV_DIR${PLANT_CSV:-}" --sim-log "$SIM_LOG" --boxes "$BOXES" \
  --samples "$SAMPLES" --start "$START" --stop "$STOP" --sensors "$SENSORS" --max-growth 5 \
  ${PLANT_ARGS[@]+"${PLANT_ARGS[@]}"} || rc=1
echo
if ((ended_early)); then
  echo "Program: ended by itself before the stop (status $status)"
  rc=1
elif ((status != 0)); then
  echo "Program: exit status $status after SIGTERM (output in $WORK/program.out)"
  rc=1
else
  echo "Program: ended normally after SIGTERM"
fi
echo "Work folder: $WORK"
exit $rc
