#!/usr/bin/env bash
# Time to first photo with a photo folder: how long the saver takes from its
# start until the first photo is on the screen, with LUMENFOLIO_PHOTOS naming
# a folder of twenty 12-megapixel JPEGs, at a first start (every photo made
# from its picture) and at a next start (every photo from the cache), beside
# the built-in photos.
#
#   bench/photo-folder.sh BUILD_DIR
#
# Runs on a private Xvfb (1024x768x24, black root); the runs alternate
# between the three. Each first start has an empty cache of its own; the
# next starts share one filled by lumenfolio-photos. Prints the median and
# the fastest of each.
#
# Environment: RUNS (5), FIRST_DISPLAY (the first display number tried, 90),
# PICTURES (a folder of pictures to time instead, whose first has a flat
# patch of colour C4782C in its middle).
set -euo pipefail

build=${1:?usage: photo-folder.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-5}
width=1024
height=768
for tool in bench/firstpixel bench/photopictures morvante lumenfolio-photos; do
    [[ -x $build/$tool ]] || { echo "photo-folder: no $build/$tool (build it first)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "photo-folder: Xvfb is not installed" >&2; exit 2; }

source "$here/xserver.sh"

pictures=${PICTURES:-}
if [[ -z $pictures ]]; then
    pictures=$work/pictures
    echo "photo-folder: making twenty 4000x3000 JPEGs"
    "$build/bench/photopictures" "$pictures" 20 4000 3000
fi

# A pixel of the built-in photo 301 to watch, centred on the screen.
read -r builtin_x builtin_y builtin_rgb builtin_spread < <("$here/photo.py" probe "$here/../resources/photos/photo301.bmp" "$width" "$height")

start_server "${width}x${height}"

mkdir -p "$work/cache"
XDG_CACHE_HOME=$work/cache "$build/lumenfolio-photos" --screen "${width}x${height}" "$pictures" >/dev/null 2>&1 ||
    { echo "photo-folder: lumenfolio-photos could not fill the cache" >&2; exit 1; }
echo "photo-folder: $pictures on :$display, $runs runs each"

measure() { # name x y rgb tolerance timeout-ms [env...]
    local name=$1 x=$2 y=$3 rgb=$4 tolerance=$5 timeout=$6
    shift 6
    local home=$work/home-$name-$i
    mkdir -p "$home"
    env LUMENFOLIO_HOME="$home" XDG_RUNTIME_DIR="$home" "$@" "$build/bench/firstpixel" --display ":$display" \
        --at "$x,$y" --rgb "$rgb" --tolerance "$tolerance" --timeout-ms "$timeout" -- "$build/morvante" /s \
        2>>"$work/runs.log" || { cat "$work/runs.log" >&2; echo "photo-folder: $name run $((i + 1)) failed" >&2; exit 1; }
}

builtin_times=()
first_times=()
cached_times=()
for ((i = 0; i < runs; i++)); do
    builtin_times+=("$(measure builtin "$builtin_x" "$builtin_y" "$builtin_rgb" "$builtin_spread" 15000)")
    sleep 0.2
    mkdir -p "$work/empty-cache-$i"
    first_times+=("$(measure first $((width / 2)) $((height / 2)) C4782C 16 120000 \
        LUMENFOLIO_PHOTOS="$pictures" XDG_CACHE_HOME="$work/empty-cache-$i")")
    sleep 0.2
    cached_times+=("$(measure cached $((width / 2)) $((height / 2)) C4782C 16 15000 \
        LUMENFOLIO_PHOTOS="$pictures" XDG_CACHE_HOME="$work/cache")")
    sleep 0.2
done

summary() {
    local name=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v name="$name" '
        { t[NR] = $1 }
        END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
              printf "%-22s median %8.1f ms   min %8.1f ms   (%d runs)\n", name, m, t[1], NR }'
}
summary "built-in photos" "${builtin_times[@]}"
summary "folder, first start" "${first_times[@]}"
summary "folder, from the cache" "${cached_times[@]}"
