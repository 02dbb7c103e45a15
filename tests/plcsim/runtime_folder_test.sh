#!/usr/bin/env bash
# plcsim (as every program of the system) finds the PLC image, locks and
# channels through XDG_RUNTIME_DIR. A runtime folder that is named but cannot
# be used (mistyped, open to others) is said on stderr with the folder used
# instead; a usable one is used without a word. Each run has a /tmp of its
# own (a mount namespace), so the fallback folder it makes goes with it.
set -euo pipefail
PLCSIM="${1:?usage: runtime_folder_test.sh <plcsim>}"
fail() { echo "FAIL: $*"; exit 1; }
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
WRAP=(unshare --mount)
[[ $(id -u) -eq 0 ]] || WRAP+=(--map-root-user)

# Runs `plcsim get D1000 1` with XDG_RUNTIME_DIR=$1, after `$2` prepared /tmp.
# The program is held open on descriptor 3 and started through it: the
# build it comes from may itself lie under the /tmp the namespace covers.
# The image it makes is named after the folder and lies in /dev/shm: the
# namespace has a /dev/shm of its own too, or a run beside this one (another
# copy of the suite) would share the image of the same fallback folder and
# remove it under this one. It is removed again with the same folder.
run() {
  "${WRAP[@]}" sh -c 'mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /dev/shm && eval "$1" || exit 1
    XDG_RUNTIME_DIR="$2" /proc/self/fd/3 get D1000 1; rc=$?
    XDG_RUNTIME_DIR="$2" /proc/self/fd/3 remove 2> /dev/null || rc=1
    exit $rc' \
    sh "$2" "$1" 3< "$PLCSIM" > "$T/out" 2> "$T/err" || fail "plcsim get or remove failed: $(cat "$T/err")"
}

run /tmp/rt 'mkdir -m 700 /tmp/rt'
grep -q "XDG_RUNTIME_DIR" "$T/err" && fail "a usable runtime folder was reported: $(cat "$T/err")"

for c in "/tmp/rtt|true|mistyped" "/tmp/open|mkdir -m 755 /tmp/open|open to others"; do
  IFS='|' read -r dir prep what <<< "$c"
  run "$dir" "$prep"
  grep -q "XDG_RUNTIME_DIR $dir is not a folder of this user's alone" "$T/err" \
    || fail "$what runtime folder not reported: $(cat "$T/err")"
  grep -q "are in /tmp/corvane-$(id -u)/ instead" "$T/err" || fail "$what: the folder used is not named: $(cat "$T/err")"
  [[ $(grep -c "XDG_RUNTIME_DIR" "$T/err") -eq 1 ]] || fail "$what reported more than once: $(cat "$T/err")"
done
echo "ok"
