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

work=$(mktemp -d)
server=
cleanup() {
    if [[ -n $server ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

pictures=${PICTURES:-}
if [[ -z $pictures ]]; then
    pictures=$work/pictures
    echo "photo-folder: making twenty 4000x3000 JPEGs"
    "$build/bench/photopictures" "$pictures" 20 4000 3000
fi

# A pixel of the built-in photo 301, centred on the screen, in a patch of
# its own colour: "X Y RRGGBB".
read -r builtin_x builtin_y builtin_rgb < <(python3 - "$here/../resources/photos/photo301.bmp" "$width" "$height" <<'EOF_PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
size, w, h = struct.unpack_from('<Iii', data, 14)
palette = [tuple(data[14 + size + 4 * i + k] for k in (2, 1, 0)) for i in range(256)]
stride = (w + 3) & ~3
def at(x, y):
    return palette[data[offset + (h - 1 - y) * stride + x]]
best = None
for y in range(h // 4, 3 * h // 4, 3):
    for x in range(w // 4, 3 * w // 4, 3):
        c = at(x, y)
        if max(c) < 64:
            continue
        if all(at(x + dx, y + dy) == c for dy in range(-2, 3) for dx in range(-2, 3)):
            d = (x - w // 2) ** 2 + (y - h // 2) ** 2
            if best is None or d < best[0]:
                best = (d, x, y, c)
if best is None:
    sys.exit('photo-folder: photo 301 has no flat patch to watch')
_, x, y, c = best
print((int(sys.argv[2]) - w) // 2 + x, (int(sys.argv[3]) - h) // 2 + y, '%02X%02X%02X' % c)
EOF_PY
)

display=${FIRST_DISPLAY:-90}
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset -br >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 200); do
    [[ -S /tmp/.X11-unix/X$display ]] && break
    kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 2; }
    sleep 0.05
done
sleep 0.2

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
    builtin_times+=("$(measure builtin "$builtin_x" "$builtin_y" "$builtin_rgb" 0 15000)")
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
