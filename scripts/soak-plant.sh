# The plant's links of `scripts/soak.sh --plant`, sourced by it (not run on
# its own). On top of the plain run:
#   - the PLC link on the simulated PLC (plcsim, which stands in for the
#     measurement server): every sensor in Remote, measuring while its
#     chamber pressure word reads 1.00 Pa and its valve word 1; the valves of
#     sensors 2 and 3 close for 20 s every 3 minutes (and the measurements
#     stop and start again), counted from the moment every sensor measures
#     (plcsim holds its cycles until soak.sh calls plant_measuring);
#   - the CC-Link IE bridge Nerovex, started by the program from its folder,
#     on its simulated board, for sensors 1-8;
#   - the host: hostsim tcp as the host of the data link for sensors 1-8
#     (answers ACK, now and then NAK or nothing), or with
#     CORVANE_SOAK_HOST=serial hostsim serial polling "DAnn" of every
#     sensor over a pty given to the program as COM 5;
#   - the first analog output board (simulated, a folder in the runtime
#     folder): sensors 1-4 on its channels 1-4, each a mass of its own on a
#     decade range of its own;
#   - an upper error limit on m/z 44 in sensor 4's recipe (recipe 1, a copy
#     of recipe 62), which its unit's m/z 44 crosses for twenty replies in
#     every forty, judged over two replies: an alarm up for seconds, raised
#     and cleared again and again;
#   - the checker's own samples of the PLC image, the CC-Link board and the
#     analog board (soakcheck watch), every second.
# Uses from soak.sh: ROOT BUILD WORK HOME_DIR INI SENSORS SIM_CONFIG RT.
# soak.sh calls plant_setup before the program starts, plant_started once it
# runs, plant_measuring once every sensor measures, plant_stop after the
# program ended and plant_cleanup on the way out.
# Sets: PLANT_ENV (the program's extra environment) and PLANT_ARGS (the
# report's plant options).

PLANT_HOST="${CORVANE_SOAK_HOST:-tcp}"
[[ "$PLANT_HOST" == tcp || "$PLANT_HOST" == serial ]] \
  || { echo "soak: CORVANE_SOAK_HOST is tcp or serial" >&2; exit 2; }
PLANT_ENV=()
PLANT_ARGS=()
PLC_PID="" HOST_PID="" WATCH_PID="" XVFB_PID="" OPERATOR_PID=""
PLANT_BRIDGED=$((SENSORS < 8 ? SENSORS : 8))
# A Remote measurement's CSV files go to the date folder (and once more
# beside it): the records are checked against the date folder's rows.
PLANT_CSV=/DateData
# Board channel of the bridge; its files lie in the runtime folder.
PLANT_CHANNEL=151
# The analog output board's device name and its folder; sensor n (1-4)
# carries mass PLANT_AO_MASS[n] on channel n with 1 V at 10^PLANT_AO_RANGE[n]
# (the units read 1-3.26e-8 Pa of m/z 28, 1-3.26e-9 of 32 and 1-3.26e-10
# of 44).
PLANT_AO_DEVICE=AIO000
PLANT_AO_MASS=(0 28 32 44 28)
PLANT_AO_RANGE=(0 -8 -9 -10 -7)
# Sensor 4's recipe and its limit: channel 3 (m/z 44) at 2e-10 Pa over two
# replies; its unit reads 1.00-1.02e-10 for twenty replies and 2.50-2.55e-10
# for the next twenty.
PLANT_ALARM_SENSOR=4
PLANT_ALARM_RECIPE=1

plant_setup() {
  local n base ini="$INI"
  # Program settings: PLC link in word mode, automatic (Remote) measurement,
  # the CC-Link IE option with its bridge, and the host link.
  # A Remote measurement keeps its records in the date files only (not also
  # in lot, glass and hour files), so that each record is in one run file.
  sed -i -e 's/^PlcFlag=.*/PlcFlag=1\nMakeResultFolder_AtRemote_Lot_f=0\nMakeResultFolder_AtRemote_Glass_f=0\nMakeResultFolder_AtRemote_Hour_f=0/' \
         -e 's/^AutoMesFlag=.*/AutoMesFlag=1/' \
         -e 's/^CCLinkFlg=.*/CCLinkFlg=1/' -e 's/^VirtualFlag=.*/VirtualFlag=1/' "$ini"
  sed -i 's/^AnaOutFlag=.*/AnaOutFlag=1/' "$ini"
  ln -sf "$BUILD/bin/Nerovex" "$HOME_DIR/Nerovex"
  mkdir -p "$HOME_DIR/Pexo/exe"

  # Address file: sensor n's block from n*1000 (masses +0.., pressures
  # +20.., ratios +40, +41, status +44, mode +45); its chamber pressure
  # and valve words at n*1000+100, +101.
  {
    printf '[Configuration]\nWATCH_DOC=5\nCCLinkIE_Check=0\n'
    for n in $(seq 1 "$SENSORS"); do
      base=$((n * 1000))
      printf '[AddressSensor%d]\nBaseAddress=%d\nPPRatioAddress=%d\nDorskAlarmAddress=%d\nModeAddress=%d\n' \
        "$n" "$base" $((base + 40)) $((base + 44)) $((base + 45))
      printf 'SPAlarmAddress=%d\nPressAddress=%d\nValbeAddress=%d\n' $((base + 50)) $((base + 100)) $((base + 101))
    done
    printf '[ChamberName]\n'
    for n in $(seq 1 "$PLANT_BRIDGED"); do printf 'ChamberName%d=Chamber %d\n' "$n" "$n"; done
  } > "$HOME_DIR/PLCIF.INI"
  # The board: sensor n's 400-word W block from word n*400 (none overlaps
  # the next), its 25-word B block from n*400 (400 bits apart when the
  # board counts B in bits), its lifetime word at W 9+n, below the blocks.
  {
    printf '[Setting Parameter]\nChannel=%d\nLogFlag=1\nLogDirSize=12000000\n' "$PLANT_CHANNEL"
    for n in $(seq 1 "$PLANT_BRIDGED"); do
      printf '[AddressSensor%d]\nLifetime=%d\nMassAddress=%d\nDorskAlarmAddress=%d\n' "$n" $((9 + n)) $((n * 400)) $((n * 400))
    done
  } > "$HOME_DIR/CCLINK_PARAM.INI"

  # The analog output board: its folder (the board is there while it
  # exists) and the channels of sensors 1-4.
  mkdir -p "$RT/aio-board-$PLANT_AO_DEVICE"
  {
    printf '[BoardStatus]\nDeviceName=%s\nBoardId=0\n' "$PLANT_AO_DEVICE"
    for n in $(seq 1 $((SENSORS < 4 ? SENSORS : 4))); do
      printf '[Sensor%d]\nOutFlag=1\nOutCHNo=%d\nOutMassNo=%d\nOutRange=%d\n' "$n" "$n" "${PLANT_AO_MASS[n]}" "${PLANT_AO_RANGE[n]}"
    done
  } > "$HOME_DIR/AnalogOut.INI"

  # The alarm limit: sensor 4 measures with recipe 1, recipe 62 with the limit.
  if ((SENSORS >= PLANT_ALARM_SENSOR)); then
    "$BUILD/bin/corvane_defaults_gen" --alarm-recipe "$PLANT_ALARM_RECIPE:62:3:2e-10:2" "$HOME_DIR" \
      || { echo "soak: the alarm recipe was not written" >&2; exit 2; }
    sed -i "/^\[Sensor$PLANT_ALARM_SENSOR\]$/,/^\[/s/^Recipe=i:62$/Recipe=i:$PLANT_ALARM_RECIPE/" "$PROFILE"
    PLANT_ARGS+=(--alarm-sensor "$PLANT_ALARM_SENSOR" --alarm-recipe "$PLANT_ALARM_RECIPE" --rcp "$HOME_DIR/CorvaneRGA.RCP")
  fi

  # The plant: every chamber at 1.00 Pa (a TVL head reads the word / 100)
  # with its valve open; the valves of sensors 2 and 3 close for 20 s every
  # 3 minutes, from 90 s and 150 s after every sensor measures on
  # (CORVANE_SOAK_CYCLE_FIRST moves sensor 2's first closing).
  {
    printf 'mode 1\n'
    for n in $(seq 1 "$SENSORS"); do
      base=$((n * 1000))
      if ((n == 2 || n == 3)) && ((SENSORS >= n)); then
        printf 'set D%d=100\ncycle D%d 180000 20000 %d\n' $((base + 100)) $((base + 101)) $((30000 + 60000 * (n - 1)))
      else
        printf 'set D%d=100,1\n' $((base + 100))
      fi
    done
  } > "$WORK/plant.plcsim"
  ((SENSORS >= 2)) && [[ -n "${CORVANE_SOAK_CYCLE_FIRST:-}" ]] \
    && sed -i "s/^\(cycle D2101 [0-9]* [0-9]*\) [0-9]*/\1 $((CORVANE_SOAK_CYCLE_FIRST * 1000))/" "$WORK/plant.plcsim"

  # Each unit's values change from reply to reply and come back only after
  # 211, 223 and 227 replies (m/z 28, 32 and 44), so a word, a code or an
  # answer held seconds behind matches no newer record. A unit's factors are
  # 2 + j/50 with j stepping by 97 from an offset of its own, so the
  # sensors' values differ at each reply: on peaks of 10^n A the currents
  # are 2.00 .. 6.52 x 10^n and the readings, five times that, 1.00 .. 3.26
  # x 10^(n+1), each with three digits of its own (no reading rounds to a
  # neighbour's). The values run on from measurement to measurement as a
  # real gas's do.
  local m length
  for n in $(seq 1 "$SENSORS"); do
    {
      printf 'ValuesRunOn=1\nPeak28=1e-9\nPeak32=1e-10\nPeak44=1e-11\n'
      for m in 28:211 32:223 44:227; do
        length=${m#*:}
        printf 'Cycle%s=%s\n' "${m%:*}" "$(awk -v n="$n" -v l="$length" 'BEGIN {
          for (k = 0; k < l; ++k) printf "%s%.2f", (k ? "," : ""), 2 + ((k * 97 + n * 37) % l) / 50 }')"
      done
    } > "$WORK/sim-values.ini"
    sed -i "/^\[Sensor$n\]$/r $WORK/sim-values.ini" "$SIM_CONFIG"
  done
  rm -f "$WORK/sim-values.ini"
  # The unit of the alarm sensor: m/z 44 at 1.00-1.02e-10 for twenty
  # replies, then 2.5 times that, above the limit, for twenty: an alarm up
  # for seconds at a time.
  sed -i "/^\[Sensor$PLANT_ALARM_SENSOR\]$/,/^\[/s/^Cycle44=.*/Cycle44=2,2.02,2.04\nSteps44=20:2.5\nStepCycle44=40/" "$SIM_CONFIG"

  # Its cycles wait for plant_measuring's signal.
  env XDG_RUNTIME_DIR="$RT" "$BUILD/bin/plcsim" serve --script "$WORK/plant.plcsim" --hold-cycles > "$WORK/plcsim.out" 2>&1 &
  PLC_PID=$!

  if [[ "$PLANT_HOST" == tcp ]]; then
    # Answers: ACK, and after every eleventh a NAK, then after eleven more
    # nothing (the program sends the block again after its time-out).
    local script="" k
    for k in $(seq 1 11); do script+="ack,"; done
    script+="nak,"
    for k in $(seq 1 11); do script+="ack,"; done
    script+="silence"
    : > "$WORK/host.txt"
    "$BUILD/bin/hostsim" tcp --port 0 --loop --script "$script" --record "$WORK/host.txt" > "$WORK/hostsim.out" 2>&1 &
    HOST_PID=$!
    local port=""
    for _ in $(seq 1 50); do
      port=$(sed -n 's/^hostsim: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$WORK/hostsim.out")
      [[ -n "$port" ]] && break
      sleep 0.1
    done
    [[ -n "$port" ]] || { cat "$WORK/hostsim.out" >&2; echo "soak: the host did not start" >&2; exit 2; }
    # The host link's settings; each sensor 1-8 with a block length of its own.
    local keys="TavikFlag=1\nSvrIpAddress=127.0.0.1\nSvrPortNo=$port"
    for n in $(seq 1 8); do keys+="\nSampleCnt$n=$((4 + n))"; done
    sed -i -e '/^\[TAVIK\]/,/^\[/{/^\(TavikFlag\|SvrIpAddress\|SvrPortNo\|SampleCnt[0-9]*\)=/d}' "$ini"
    if grep -q '^\[TAVIK\]' "$ini"; then
      sed -i "s/^\[TAVIK\]/[TAVIK]\n$keys/" "$ini"
    else
      printf '\n[TAVIK]\n%b\n' "$keys" >> "$ini"
    fi
    PLANT_ARGS+=(--host-record "$WORK/host.txt")
    plant_operator_setup
  else
    local list
    list=$(seq -s, 1 "$SENSORS")
    "$BUILD/bin/hostsim" serial --sensors "$list" --interval 500 --stamp > "$WORK/serial.txt" 2>&1 &
    HOST_PID=$!
    local device=""
    for _ in $(seq 1 50); do
      device=$(sed -n 's/^DEVICE //p' "$WORK/serial.txt")
      [[ -n "$device" ]] && break
      sleep 0.1
    done
    [[ -n "$device" ]] || { echo "soak: the serial host did not start" >&2; exit 2; }
    sed -i -e 's/^HostCOMFlag=.*/HostCOMFlag=1/' -e 's/^PORT=.*/PORT=5/' "$ini"
    PLANT_ENV+=("CORVANE_COM_DEVICES=5=$device")
    PLANT_ARGS+=(--serial-record "$WORK/serial.txt")
  fi
  sleep 0.5
  kill -0 "$PLC_PID" 2>/dev/null || { cat "$WORK/plcsim.out" >&2; echo "soak: plcsim did not start" >&2; exit 2; }
  PLANT_ARGS+=(--max-behind "${CORVANE_SOAK_MAX_BEHIND:-35}")
  PLANT_ARGS+=(--plant 1 --plcif "$HOME_DIR/PLCIF.INI" --ini "$INI" --plc-samples "$WORK/plc-samples.txt"
               --analog-ini "$HOME_DIR/AnalogOut.INI" --rcp "$HOME_DIR/CorvaneRGA.RCP")
}

# With the host data link on, a sensor connects in Local and the operator
# chooses Remote: the program runs on a virtual X server, where key strokes
# open "Measurement mode..." of the active sensor window; its dialog is
# answered Remote with "Change mode for other sensors" checked, and the
# question that follows with Yes. The sensors do not start measuring in
# Local meanwhile.
plant_operator_setup() {
  local k
  for k in Xvfb xdotool; do
    command -v "$k" > /dev/null || { echo "soak: $k is needed for the host link's Remote choice" >&2; exit 2; }
  done
  sed -i 's/^Start=i:2$/Start=i:0/' "$PROFILE"
  printf 'OK click=1564,2555\nYES\n' > "$WORK/answers.txt"
  rm -f "$WORK/display.txt"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$WORK/display.txt" > "$WORK/xvfb.out" 2>&1 &
  XVFB_PID=$!
  local display=""
  for _ in $(seq 1 50); do
    display=$(cat "$WORK/display.txt" 2>/dev/null || true)
    [[ -n "$display" ]] && break
    sleep 0.1
  done
  [[ -n "$display" ]] || { echo "soak: the virtual X server did not start" >&2; exit 2; }
  PLANT_DISPLAY=":$display"
  # On the X server the program loads the desktop bus library, whose own
  # leaks a sanitizer build must not count against the program.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}"
  PLANT_ENV+=("QT_QPA_PLATFORM=xcb" "DISPLAY=$PLANT_DISPLAY")
}

# Waits until every unit has been through the connect sequence (its last
# step, "EP"; a recipe with limits leaves out the "E0" and "W0" before it),
# then gives the program's main window the keys of Se&tting > Measurement
# &mode... and notes when.
plant_operator() {
  local n all window
  for _ in $(seq 1 600); do
    all=1
    for n in $(seq 1 "$SENSORS"); do
      grep -q "^[^ ]* S$(printf '%02d' "$n") EP" "$SIM_LOG" || { all=0; break; }
    done
    ((all)) && break
    sleep 1
  done
  sleep 2
  for _ in $(seq 1 30); do
    window=$(DISPLAY="$PLANT_DISPLAY" xdotool search --name '^CorvaneRGA( - .*)?$' 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 1
  done
  [[ -n "$window" ]] || { echo "no main window" > "$WORK/operator.txt"; return 0; }
  DISPLAY="$PLANT_DISPLAY" xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.5
  DISPLAY="$PLANT_DISPLAY" xdotool key --clearmodifiers alt+t 2>/dev/null || true
  sleep 1
  DISPLAY="$PLANT_DISPLAY" xdotool key m 2>/dev/null || true
  echo "$(clock) Remote chosen for all sensors" > "$WORK/operator.txt"
}

# Once the program runs: the checker's samples of the image and the board.
plant_started() {
  : > "$WORK/plc-samples.txt"
  if [[ -n "$XVFB_PID" ]]; then
    plant_operator &
    OPERATOR_PID=$!
  fi
  env XDG_RUNTIME_DIR="$RT" "$BUILD/bin/soakcheck" watch --plcif "$HOME_DIR/PLCIF.INI" --sensors "$SENSORS" \
    --board "$RT/cclink-board-$PLANT_CHANNEL" --bridged "$PLANT_BRIDGED" --analog "$RT/aio-board-$PLANT_AO_DEVICE" --out "$WORK/plc-samples.txt" \
    --parent-pid $$ > "$WORK/watch.out" 2>&1 &
  WATCH_PID=$!
}

# Once every sensor measures: the valve cycles count from now.
plant_measuring() {
  kill -USR1 "$PLC_PID" 2>/dev/null || echo "soak: plcsim is gone; no valve cycles" >&2
}

# After the program ended: the peers end too.
plant_stop() {
  local p
  # The operator's own dialog and question are no boxes a fault explains.
  if [[ -n "$XVFB_PID" ]]; then
    grep -P '\tSelect Measurement mode\t263\t|\tConfirmation\tChange mode for other connected sensors\?' "$BOXES" \
      >> "$WORK/operator.txt" || true
    grep -v -P '\tSelect Measurement mode\t263\t|\tConfirmation\tChange mode for other connected sensors\?' "$BOXES" \
      > "$BOXES.tmp" || true
    mv "$BOXES.tmp" "$BOXES"
    PLANT_ARGS+=(--operator "$WORK/operator.txt")
  fi
  for p in "$OPERATOR_PID" "$WATCH_PID" "$HOST_PID" "$PLC_PID" "$XVFB_PID"; do
    [[ -n "$p" ]] && kill -TERM "$p" 2>/dev/null || true
  done
  for p in "$OPERATOR_PID" "$WATCH_PID" "$HOST_PID" "$PLC_PID" "$XVFB_PID"; do
    [[ -n "$p" ]] && wait "$p" 2>/dev/null || true
  done
  OPERATOR_PID="" WATCH_PID="" HOST_PID="" PLC_PID="" XVFB_PID=""
}

plant_cleanup() {
  local p
  for p in "$OPERATOR_PID" "$WATCH_PID" "$HOST_PID" "$PLC_PID" "$XVFB_PID"; do
    [[ -n "$p" ]] && kill -TERM "$p" 2>/dev/null || true
  done
  for p in "$OPERATOR_PID" "$WATCH_PID" "$HOST_PID" "$PLC_PID" "$XVFB_PID"; do
    [[ -n "$p" ]] && wait "$p" 2>/dev/null || true
  done
  # The PLC image lives in shared memory until its name is removed; it is
  # named after the runtime folder, which goes with this run.
  XDG_RUNTIME_DIR="$RT" "$BUILD/bin/plcsim" remove > /dev/null 2>&1 || true
  return 0
}
