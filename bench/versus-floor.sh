#!/usr/bin/env bash
# The saver's first photo beside the floor: a minimal client of our own
# (bench/floorclient.c, plain XCB) that maps a black override-redirect window
# over the screen and puts the same photo at its centre, which is the least
# any program must do to show it. For each screen size it prints the median
# time from starting the process to the photo's pixel on the screen, for
# `morvante /s` (built-in photos) and for the floor, and morvante ÷ floor.
#
#   bench/versus-floor.sh BUILD_DIR
#
# Runs on private Xvfb servers (24 bits, black root, no window manager); the
# runs alternate between the two programs, so that a busy machine slows both
# alike. bench/firstpixel starts each and watches one pixel of the photo.
#
# Environment: RUNS (15), SIZES ("1024x768 3840x2160"), MORVANTE (the
# program to time, BUILD_DIR/morvante; an installed one, say), FIRST_DISPLAY.
set -euo pipefail

build=${1:?usage: versus-floor.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-15}
sizes=${SIZES:-1024x768 3840x2160}
morvante=${MORVANTE:-$build/morvante}
photo=$here/../resources/photos/photo301.bmp
for need in "$morvante" "$build/bench/firstpixel" "$build/bench/floorclient"; do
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

echo "versus-floor: $runs alternating runs each; times in ms from the start to the first photo pixel"
printf '%-10s %-10s %-10s %s\n' size morvante floor 'morvante / floor'
for size in $sizes; do
    width=${size%x*}
    height=${size#*x}
    start_server "$size"
    read -r px py rgb spread < <("$here/photo.py" probe "$photo" "$width" "$height")
    # The saver's settings and lock in the work folder (the floor reads
    # neither), set here so that nothing more is started before either.
    export LUMENFOLIO_HOME=$work/home XDG_RUNTIME_DIR=$work/home
    mkdir -p "$LUMENFOLIO_HOME"
    ours=() floor=()
    for ((i = 0; i < runs; i++)); do
        # Which of the two goes first changes from run to run.
        for who in $( ((i % 2)) && echo "floor ours" || echo "ours floor"); do
            if [[ $who == ours ]]; then
                command=("$morvante" /s)
            else
                command=("$build/bench/floorclient" "$work/photo.pixels" "$photo_width" "$photo_height")
            fi
            t=$("$build/bench/firstpixel" --display ":$display" --at "$px,$py" --rgb "$rgb" --tolerance "$spread" \
                --timeout-ms 15000 -- "${command[@]}" 2>>"$work/runs.log") ||
                { cat "$work/runs.log" >&2; echo "versus-floor: a run of $who failed at $size" >&2; exit 1; }
            if [[ $who == ours ]]; then ours+=("$t"); else floor+=("$t"); fi
        done
        sleep 0.1
    done
    stop_server
    om=$(median "${ours[@]}") fm=$(median "${floor[@]}")
    printf '%-10s %-10s %-10s %s\n' "$size" "$om" "$fm" "$(ratio "$om" "$fm")"
done
