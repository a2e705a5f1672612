#!/usr/bin/env bash
# Time to first photo: how long the saver takes from its start until the
# first photo is on the screen, next to an image viewer (feh) showing the
# same photo full-screen the same way: unscaled and centred.
#
#   bench/first-pixel.sh BUILD_DIR
#
# Runs on a private Xvfb (1024x768x24, black root). Each run starts the
# program under firstpixel, which watches one pixel of the photo; the runs
# alternate between the two programs. Prints the median and the fastest of
# each. Without BUILD_DIR/morvante only feh is timed.
#
# Environment: RUNS (10), PHOTO (resources/photos/photo301.bmp),
# TOLERANCE (per channel, on top of what the photo's noise needs).
set -euo pipefail

build=${1:?usage: first-pixel.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-10}
photo=${PHOTO:-$here/../resources/photos/photo301.bmp}
width=1024
height=768

firstpixel=
for candidate in "$build/bench/firstpixel" "$build/firstpixel"; do
    [[ -x $candidate ]] && firstpixel=$candidate && break
done
[[ -n $firstpixel ]] || { echo "first-pixel: no firstpixel in $build (build the firstpixel target)" >&2; exit 2; }
[[ -r $photo ]] || { echo "first-pixel: no photo at $photo" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "first-pixel: Xvfb is not installed" >&2; exit 2; }
command -v feh >/dev/null || { echo "first-pixel: feh is not installed" >&2; exit 2; }
morvante=$build/morvante
[[ -x $morvante ]] || { echo "first-pixel: no $morvante yet; timing feh alone" >&2; morvante=; }

source "$here/xserver.sh"

# The photo as PNG for feh, and a pixel of it to watch.
"$here/photo.py" png "$photo" "$work/photo.png"
"$here/photo.py" probe "$photo" "$width" "$height" >"$work/probe"
read -r probe_x probe_y probe_rgb probe_spread <"$work/probe"
tolerance=$((probe_spread + ${TOLERANCE:-0}))

start_server "${width}x${height}"

echo "first-pixel: watching $probe_rgb at $probe_x,$probe_y (tolerance $tolerance) on :$display, $runs runs each"

measure() {
    "$firstpixel" --display ":$display" --at "$probe_x,$probe_y" --rgb "$probe_rgb" --tolerance "$tolerance" \
        --timeout-ms 15000 -- "$@"
}

feh_times=()
saver_times=()
for ((i = 0; i < runs; i++)); do
    t=$(measure feh --fullscreen --hide-pointer --borderless --zoom 100 "$work/photo.png" 2>>"$work/runs.log") ||
        { cat "$work/runs.log" >&2; echo "first-pixel: feh run $((i + 1)) failed" >&2; exit 1; }
    feh_times+=("$t")
    if [[ -n $morvante ]]; then
        home=$work/home-$i
        mkdir -p "$home"
        t=$(LUMENFOLIO_HOME=$home measure "$morvante" /s 2>>"$work/runs.log") ||
            { cat "$work/runs.log" >&2; echo "first-pixel: morvante run $((i + 1)) failed" >&2; exit 1; }
        saver_times+=("$t")
    fi
    sleep 0.2
done

summary() {
    local name=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v name="$name" '
        { t[NR] = $1 }
        END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
              printf "%-9s median %8.1f ms   min %8.1f ms   (%d runs)\n", name, m, t[1], NR }'
}
summary feh "${feh_times[@]}"
if [[ -n $morvante ]]; then
    summary morvante "${saver_times[@]}"
fi
