#!/usr/bin/env bash
# The first own photo beside ImageMagick: how long the saver takes from its
# start until the first photo of a photo folder is on the screen, at a cold
# start (an empty cache: every photo made from its picture), beside
# ImageMagick's convert making that one picture into a 256-colour picture of
# the screen's size; and the whole album (lumenfolio-photos filling an empty
# cache) beside convert making all twenty, eight at once. At 1024x768,
# 1920x1080 and 3840x2160, each on a private Xvfb, the runs of the peer and
# ours alternating; prints the medians and their ratios (ours / convert).
#
#   bench/first-photo.sh BUILD_DIR
#
# Environment: RUNS (5, for the first photo), ALBUM_RUNS (3), SIZES (the
# three above), PICTURES (a folder of pictures instead of twenty 4000x3000
# JPEGs; its first has a flat patch of colour C4782C in its middle), IM (the
# convert program, /usr/bin/convert-im6.q16 when there, else convert),
# FIRST_DISPLAY (90).
set -euo pipefail

build=${1:?usage: first-photo.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-5}
album_runs=${ALBUM_RUNS:-3}
sizes=${SIZES:-1024x768 1920x1080 3840x2160}
for tool in bench/firstpixel bench/photopictures bench/photostages morvante lumenfolio-photos; do
    [[ -x $build/$tool ]] || { echo "first-photo: no $build/$tool (build it first)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "first-photo: Xvfb is not installed" >&2; exit 2; }
im=${IM:-}
if [[ -z $im ]]; then
    if [[ -x /usr/bin/convert-im6.q16 ]]; then im=/usr/bin/convert-im6.q16; else im=$(command -v convert || true); fi
fi
[[ -n $im ]] ||
    { echo "first-photo: ImageMagick's convert is not installed (apt-get install imagemagick)" >&2; exit 2; }

source "$here/xserver.sh"

pictures=${PICTURES:-}
if [[ -z $pictures ]]; then
    pictures=$work/pictures
    echo "first-photo: making twenty 4000x3000 JPEGs"
    "$build/bench/photopictures" "$pictures" 20 4000 3000
fi
mapfile -t files < <(find "$pictures" -type f \
    \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' -o -iname '*.webp' \) | LC_ALL=C sort)
first=${files[0]}

now_ms() { echo $(($(date +%s%N) / 1000)); }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1000 }'; }
median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ t[NR] = $1 } END { printf "%.1f", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "first-photo: ${#files[@]} pictures, the first $first; the peer $im; $(nproc) processors"
for size in $sizes; do
    width=${size%x*}
    height=${size#*x}
    start_server "$size"
    ours=()
    peer=()
    for ((i = 0; i < runs; i++)); do
        t0=$(now_ms)
        "$im" "$first" -resize "${width}x${height}" -colors 256 "BMP3:$work/peer.bmp"
        peer+=("$(elapsed "$t0" "$(now_ms)")")
        home=$work/home-$size-$i
        mkdir -p "$home/cache"
        ours+=("$(env LUMENFOLIO_HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CACHE_HOME="$home/cache" \
            LUMENFOLIO_PHOTOS="$pictures" "$build/bench/firstpixel" --display ":$display" \
            --at "$((width / 2)),$((height / 2))" --rgb C4782C --tolerance 16 --timeout-ms 120000 \
            -- "$build/morvante" /s 2>>"$work/runs.log")") ||
            { cat "$work/runs.log" >&2; echo "first-photo: run $((i + 1)) at $size failed" >&2; exit 1; }
        rm -rf "$home"
        sleep 0.2
    done
    stop_server
    album_ours=()
    album_peer=()
    for ((i = 0; i < album_runs; i++)); do
        t0=$(now_ms)
        printf '%s\n' "${files[@]}" | awk -v out="$work/peer" '{ printf "%s\n%s/%d.bmp\n", $0, out, NR }' |
            { mkdir -p "$work/peer"
              xargs -d '\n' -n 2 -P 8 sh -c "\"$im\" \"\$0\" -resize ${width}x${height} -colors 256 \"BMP3:\$1\""; }
        album_peer+=("$(elapsed "$t0" "$(now_ms)")")
        rm -rf "$work/peer" "$work/album-cache"
        mkdir -p "$work/album-cache"
        t0=$(now_ms)
        XDG_CACHE_HOME=$work/album-cache "$build/lumenfolio-photos" --screen "$size" "$pictures" >/dev/null 2>&1 ||
            { echo "first-photo: lumenfolio-photos failed at $size" >&2; exit 1; }
        album_ours+=("$(elapsed "$t0" "$(now_ms)")")
        rm -rf "$work/album-cache"
    done
    mo=$(median "${ours[@]}")
    mp=$(median "${peer[@]}")
    ao=$(median "${album_ours[@]}")
    ap=$(median "${album_peer[@]}")
    printf '%-10s first photo on screen %8.1f ms, convert of it %8.1f ms: ratio %s   (%d runs)\n' \
        "$size" "$mo" "$mp" "$(ratio "$mo" "$mp")" "$runs"
    printf '%-10s whole album %8.1f ms, convert of all, 8 at once %8.1f ms: ratio %s   (%d runs)\n' \
        "$size" "$ao" "$ap" "$(ratio "$ao" "$ap")" "$album_runs"
    printf '%-10s ' "$size"
    "$build/bench/photostages" "$first" "$size" 5 | tail -1
done
