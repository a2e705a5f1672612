#!/usr/bin/env bash
# How fast the saver locks a Wayland session, beside swaylock, in one
# headless sway with two outputs (1920x1080 each):
#   covered   from starting the process to every output covered (no pixel of
#             sway's own desktop left in grim's picture), median of RUNS;
#   unlocked  from the key that wakes an unprotected saver to the desktop
#             shown again (morvante only), median of RUNS;
#   password  from the Return after the right password of a protected
#             saver (woken, its prompt up and the password typed) to the
#             saver's end, the session unlocked, and to the desktop shown
#             again (morvante only), median of RUNS.
# Seeing the desktop takes one of grim's pictures (the script says how long
# one takes), so the figures that wait for a picture are that coarse; the
# ratio morvante ÷ swaylock is what counts (below 1 is better).
#
#   bench/wayland-lock.sh BUILD_DIR
#
# BUILD_DIR is a build with its benchmarks (bench/protect writes the
# protected settings). Environment: RUNS (5). Needs sway, grim, wtype,
# swaylock and python3.
set -euo pipefail

build=$(cd "${1:?usage: wayland-lock.sh BUILD_DIR}" && pwd)
runs=${RUNS:-5}
[[ -x $build/bench/protect ]] || { echo "wayland-lock: $build/bench/protect is not built" >&2; exit 2; }
for tool in sway swaymsg grim wtype swaylock python3 unshare; do
    command -v "$tool" >/dev/null || { echo "wayland-lock: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/wayland-lock-XXXXXX)
chmod 700 "$work"
export XDG_RUNTIME_DIR=$work
unset WAYLAND_DISPLAY DISPLAY
echo "output HEADLESS-1 resolution 1920x1080" > "$work/sway.conf"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    unshare --map-user=1000 --map-group=1000 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
trap 'kill $sway_pid 2>/dev/null; wait $sway_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    ls "$work"/sway-ipc.* >/dev/null 2>&1 && ls "$work"/wayland-? >/dev/null 2>&1 && break
    sleep 0.1
done
export SWAYSOCK=$(ls "$work"/sway-ipc.*) WAYLAND_DISPLAY=$(basename "$(ls "$work"/wayland-?)")
swaymsg create_output >/dev/null
export LUMENFOLIO_HOME=$work/home
mkdir -p "$LUMENFOLIO_HOME"

now() { date +%s%N; }
# Whether any pixel of sway's desktop (63,63,63) shows.
desktop_shows() {
    grim -t ppm - | python3 -c '
import sys
d = sys.stdin.buffer.read()
# P6 header: four fields, then the pixels.
parts = d.split(b"\n", 3)
print(1 if b"\x3f\x3f\x3f" in parts[3] else 0)'
}
wait_for() { # wait_for 0|1: until desktop_shows says so
    for _ in $(seq 1000); do [[ $(desktop_shows) == "$1" ]] && return 0; done
    echo "wayland-lock: the screen never changed" >&2; exit 1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

covered() { # covered COMMAND...: $elapsed ms from exec to every output covered; it runs on as $locker
    local start
    start=$(now)
    "$@" >/dev/null 2>&1 &
    locker=$!
    wait_for 0
    elapsed=$(( ($(now) - start) / 1000000 ))
}

wait_for 1
start=$(now)
desktop_shows >/dev/null
picture=$(( ($(now) - start) / 1000000 ))
declare -a ours theirs woke
for _ in $(seq "$runs"); do
    covered "$build/morvante" /s
    ours+=("$elapsed")
    start=$(now)
    wtype -s 100 -k Return
    wait "$locker" || true
    wait_for 1
    woke+=($(( ($(now) - start) / 1000000 - 100 )))
    covered swaylock -c 000000
    theirs+=("$elapsed")
    kill -9 "$locker"; wait "$locker" 2>/dev/null || true
    wait_for 1
done
# The protected saver: woken to its prompt, the password typed, then timed
# from its Return to its end (the session unlocked: it ends after the
# compositor has answered the unlock) and to the desktop shown again.
"$build/bench/protect" "$LUMENFOLIO_HOME" secret
declare -a ended unlocked
for _ in $(seq "$runs"); do
    covered "$build/morvante" /s
    wtype -s 100 a
    sleep 0.5
    wtype -s 100 secret
    start=$(now)
    wtype -s 100 -k Return &
    typist=$!
    wait "$locker" || { echo "wayland-lock: the protected saver did not end with 0" >&2; exit 1; }
    ended+=($(( ($(now) - start) / 1000000 - 100 )))
    wait_for 1
    unlocked+=($(( ($(now) - start) / 1000000 - 100 )))
    wait "$typist"
done
m=$(printf '%s\n' "${ours[@]}" | median)
s=$(printf '%s\n' "${theirs[@]}" | median)
w=$(printf '%s\n' "${woke[@]}" | median)
echo "covered: morvante ${m} ms, swaylock ${s} ms, ratio $(python3 -c "print(round($m / max($s, 1), 2))")"
e=$(printf '%s\n' "${ended[@]}" | median)
p=$(printf '%s\n' "${unlocked[@]}" | median)
echo "unlocked after the waking key (less wtype's 100 ms delay): ${w} ms"
echo "after the right password's Return (less wtype's 100 ms delay): the saver ended, the session unlocked, ${e} ms; the desktop shown ${p} ms"
echo "one picture of grim's takes ${picture} ms; each run, in ms: covered ${ours[*]} | swaylock ${theirs[*]} | woke ${woke[*]} | ended ${ended[*]} | shown ${unlocked[*]}"
