#!/usr/bin/env bash
# The saver's first photo beside the floor: a minimal client of our own
# (bench/floorclient.c, plain XCB) that maps a black override-redirect window
# over the screen and puts the same photo at its centre, which is the least
# any program must do to show it. For each screen size it prints the median
# time from starting the process to the photo's pixel on the screen, for
# `morvante /s` (built-in photos) and for the floor, and morvante ÷ floor;
# then the same for waking, from a key (through the server's test
# extension, half a second after the photo showed) to every window of the
# program gone and the photo's pixel with them, the floor (floorclient
# --wake) grabbing the keyboard and destroying its window at the key.
#
#   bench/versus-floor.sh BUILD_DIR
#
# Runs on private Xvfb servers (24 bits, black root, no window manager);
# bench/firstpixel starts each program and watches one pixel of the photo.
#
# Environment: RUNS (15), SIZES ("1024x768 3840x2160"), MORVANTE (the
# program to time, BUILD_DIR/morvante; an installed one, say), OTHER (another
# build's morvante, an earlier one, say, timed in the same runs beside the
# two), FIRST_DISPLAY. The paths may hold no spaces.
set -euo pipefail

build=${1:?usage: versus-floor.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-15}
sizes=${SIZES:-1024x768 3840x2160}
morvante=${MORVANTE:-$build/morvante}
other=${OTHER:-}
photo=$here/../resources/photos/photo301.bmp
for need in "$morvante" ${other:+"$other"} "$build/bench/firstpixel" "$build/bench/wakepixel" "$build/bench/floorclient"; do
    [[ -x $need ]] || { echo "versus-floor: $need is missing (build it first)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "versus-floor: Xvfb is not installed" >&2; exit 2; }

source "$here/xserver.sh"

# The photo as the screen's pixels, for the floor, and its size.
"$here/photo.py" pixels "$photo" "$work/photo.pixels"
read -r photo_width photo_height < <(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(26)
print(struct.unpack_from("<i", d, 18)[0], abs(struct.unpack_from("<i", d, 22)[0]))' "$photo")

median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# The programs timed: the floor, the saver, and the other build's saver
# when one is given; each run starts them in turn, beginning with another
# each time, so that a busy machine slows them all alike.
names=(floor morvante)
commands=("$build/bench/floorclient $work/photo.pixels $photo_width $photo_height" "$morvante /s")
if [[ -n $other ]]; then
    names+=(other)
    commands+=("$other /s")
fi
count=${#names[@]}

echo "versus-floor: $runs runs each; times in ms from the start to the first photo pixel (medians)"
header=$(printf '%-10s %-10s %-10s %-18s' size floor morvante 'morvante / floor')
[[ -z $other ]] || header+=$(printf ' %-10s %s' other 'other / floor')
echo "$header"
wakes=()
for size in $sizes; do
    width=${size%x*}
    height=${size#*x}
    start_server "$size"
    read -r px py rgb spread < <("$here/photo.py" probe "$photo" "$width" "$height")
    # The saver's settings and lock in the work folder (the floor reads
    # neither), set here so that nothing more is started before either.
    export LUMENFOLIO_HOME=$work/home XDG_RUNTIME_DIR=$work/home
    mkdir -p "$LUMENFOLIO_HOME"
    declare -A times=() woken=()
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < count; k++)); do
            p=$(((i + k) % count))
            read -r -a command <<<"${commands[p]}"
            t=$("$build/bench/firstpixel" --display ":$display" --at "$px,$py" --rgb "$rgb" --tolerance "$spread" \
                --timeout-ms 15000 -- "${command[@]}" 2>>"$work/runs.log") ||
                { cat "$work/runs.log" >&2; echo "versus-floor: a run of ${names[p]} failed at $size" >&2; exit 1; }
            times[${names[p]}]+="$t "
        done
        sleep 0.1
    done
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < count; k++)); do
            p=$(((i + k) % count))
            read -r -a command <<<"${commands[p]}"
            [[ ${names[p]} != floor ]] || command+=(--wake)
            t=$("$build/bench/wakepixel" --display ":$display" --at "$px,$py" --rgb "$rgb" --tolerance "$spread" \
                -- "${command[@]}" 2>>"$work/runs.log") ||
                { cat "$work/runs.log" >&2; echo "versus-floor: a wake of ${names[p]} failed at $size" >&2; exit 1; }
            woken[${names[p]}]+="$t "
        done
        sleep 0.1
    done
    stop_server
    # shellcheck disable=SC2086 # the times are words
    fm=$(median ${times[floor]}) om=$(median ${times[morvante]})
    line=$(printf '%-10s %-10s %-10s %-18s' "$size" "$fm" "$om" "$(ratio "$om" "$fm")")
    if [[ -n $other ]]; then
        # shellcheck disable=SC2086
        xm=$(median ${times[other]})
        line+=$(printf ' %-10s %s' "$xm" "$(ratio "$xm" "$fm")")
    fi
    echo "$line"
    # shellcheck disable=SC2086
    fw=$(median ${woken[floor]}) ow=$(median ${woken[morvante]})
    line=$(printf '%-10s %-10s %-10s %-18s' "$size" "$fw" "$ow" "$(ratio "$ow" "$fw")")
    if [[ -n $other ]]; then
        # shellcheck disable=SC2086
        xw=$(median ${woken[other]})
        line+=$(printf ' %-10s %s' "$xw" "$(ratio "$xw" "$fw")")
    fi
    wakes+=("$line")
    unset times woken
done
echo "versus-floor: times in ms from a key to the program's windows and the photo gone (medians)"
echo "$header"
printf '%s\n' "${wakes[@]}"
