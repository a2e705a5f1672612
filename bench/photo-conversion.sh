#!/usr/bin/env bash
# The cost of making the photos of a folder: lumenfolio-photos filling an
# empty photo cache for a screen size, beside ImageMagick's convert making
# the same pictures into 256-colour bitmaps for that screen, eight at once
# (each: scaled down to fit the screen, reduced to 256 colours with
# Floyd-Steinberg dithering, written as a BMP).
#
#   bench/photo-conversion.sh BUILD_DIR [WIDTHxHEIGHT ...]
#
# The sizes default to 1024x768, 1920x1080 and 3840x2160. At each size the
# two run in turn, RUNS times each (3), every run of ours with a cache of
# its own. Prints for each size the median wall time of both, ours divided
# by ImageMagick's, and the processor time (user and system, all threads)
# of both, ours also per picture.
#
# Environment: RUNS (3), PICTURES (a folder of JPEGs to take instead of
# twenty 4000x3000 pictures made by bench/photopictures), CONVERT (the
# ImageMagick command, /usr/bin/convert when it is there, else convert on
# the PATH), JOBS (the conversions ImageMagick runs at once, 8).
set -euo pipefail

build=${1:?usage: photo-conversion.sh BUILD_DIR [WIDTHxHEIGHT ...]}
build=$(cd "$build" && pwd)
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1024x768 1920x1080 3840x2160)
runs=${RUNS:-3}
jobs=${JOBS:-8}
for tool in bench/photopictures lumenfolio-photos; do
    [[ -x $build/$tool ]] || { echo "photo-conversion: no $build/$tool (build it first)" >&2; exit 2; }
done
convert=${CONVERT:-}
if [[ -z $convert ]]; then
    if [[ -x /usr/bin/convert ]]; then convert=/usr/bin/convert; else convert=$(command -v convert || true); fi
fi
[[ -n $convert ]] || { echo "photo-conversion: ImageMagick is not installed (sudo apt-get install imagemagick)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pictures=${PICTURES:-}
if [[ -z $pictures ]]; then
    pictures=$work/pictures
    echo "photo-conversion: making twenty 4000x3000 JPEGs"
    "$build/bench/photopictures" "$pictures" 20 4000 3000
fi
count=$(find "$pictures" -maxdepth 1 -iname '*.jp*g' | wc -l)
[[ $count -gt 0 ]] || { echo "photo-conversion: no JPEG in $pictures" >&2; exit 2; }
echo "photo-conversion: $count pictures of $pictures, $runs runs each, ImageMagick ($convert) $jobs at once"

# Prints "wall user+system" in seconds for the command it is given.
timed() {
    local TIMEFORMAT='%R %U %S' line
    line=$({ time "$@" >/dev/null 2>>"$work/runs.log"; } 2>&1) ||
        { cat "$work/runs.log" >&2; echo "photo-conversion: $* failed" >&2; exit 1; }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$line"
}

ours() { # size run
    local cache=$work/cache-$1-$2
    mkdir -p "$cache"
    XDG_CACHE_HOME=$cache "$build/lumenfolio-photos" --screen "$1" "$pictures"
    rm -rf "$cache"
}

theirs() { # size run
    local out=$work/magick-$1-$2
    mkdir -p "$out"
    # The sh below, not this one, expands its arguments.
    # shellcheck disable=SC2016
    find "$pictures" -maxdepth 1 -iname '*.jp*g' -print0 |
        xargs -0 -P "$jobs" -I{} sh -c '"$1" "$2" -resize "$3>" -dither FloydSteinberg -colors 256 \
            "BMP3:$4/$(basename "$2").bmp"' convert-one "$convert" {} "$1" "$out"
    rm -rf "$out"
}

median() { sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

for size in "${sizes[@]}"; do
    our_wall=() our_cpu=() their_wall=() their_cpu=()
    for ((i = 0; i < runs; i++)); do
        figures=$(timed ours "$size" "$i")
        read -r wall cpu <<<"$figures"
        our_wall+=("$wall") our_cpu+=("$cpu")
        figures=$(timed theirs "$size" "$i")
        read -r wall cpu <<<"$figures"
        their_wall+=("$wall") their_cpu+=("$cpu")
    done
    ow=$(printf '%s\n' "${our_wall[@]}" | median)
    tw=$(printf '%s\n' "${their_wall[@]}" | median)
    oc=$(printf '%s\n' "${our_cpu[@]}" | median)
    tc=$(printf '%s\n' "${their_cpu[@]}" | median)
    awk -v size="$size" -v ow="$ow" -v tw="$tw" -v oc="$oc" -v tc="$tc" -v n="$count" 'BEGIN {
        printf "%-10s wall: ours %6.2f s  ImageMagick %6.2f s  ratio %.2f   processor: ours %6.2f s (%.2f s a picture)  ImageMagick %6.2f s\n",
            size, ow, tw, ow / tw, oc, oc / n, tc }'
done
