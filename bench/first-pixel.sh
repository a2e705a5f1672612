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

# The photo as PNG for feh, and a pixel of it to watch: one that is not
# black (the empty screen) and lies in a patch of its own colour, so that
# the photo's noise around it does not matter. Prints "X Y RRGGBB TOLERANCE"
# in screen coordinates, for the photo centred on the screen.
python3 - "$photo" "$work/photo.png" "$width" "$height" >"$work/probe" <<'EOF'
import struct, sys, zlib

def read_bmp(path):
    data = open(path, 'rb').read()
    if data[:2] != b'BM':
        sys.exit('first-pixel: %s is not a BMP file' % path)
    offset, = struct.unpack_from('<I', data, 10)
    size, w, h, planes, bits, compression = struct.unpack_from('<IiiHHI', data, 14)
    colours, = struct.unpack_from('<I', data, 46)
    bottom_up = h > 0
    h = abs(h)
    palette = []
    if bits <= 8:
        count = colours or (1 << bits)
        for i in range(count):
            b, g, r, _ = data[14 + size + 4 * i: 18 + size + 4 * i]
            palette.append((r, g, b))
    if compression == 1 and bits == 8:
        indices = rle8(data[offset:], w, h)
        rows = [[palette[i] for i in row] for row in indices]
    elif compression == 0 and bits in (8, 24):
        stride = (w * bits // 8 + 3) & ~3
        rows = []
        for y in range(h):
            line = data[offset + y * stride: offset + y * stride + w * bits // 8]
            if bits == 8:
                rows.append([palette[i] for i in line])
            else:
                rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(w)])
    else:
        sys.exit('first-pixel: %d-bit BMP with compression %d is not supported' % (bits, compression))
    if bottom_up:
        rows.reverse()
    return w, h, rows

def rle8(data, w, h):
    rows = [[0] * w for _ in range(h)]
    x = y = i = 0
    while i + 1 < len(data) and y < h:
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            for _ in range(count):
                if x < w:
                    rows[y][x] = value
                x += 1
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            x, y = x + data[i], y + data[i + 1]
            i += 2
        else:
            for k in range(value):
                if x < w:
                    rows[y][x] = data[i + k]
                x += 1
            i += value + (value & 1)
    return rows

def write_png(path, w, h, rows):
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in rows)
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        f.write(chunk(b'IEND', b''))

def pick(w, h, rows):
    # The pixel nearest the centre whose 5x5 neighbourhood varies least
    # around it, among those well away from black.
    places = [(x, y) for y in range(2, h - 2, 2) for x in range(2, w - 2, 2)]
    places.sort(key=lambda p: (p[0] - w // 2) ** 2 + (p[1] - h // 2) ** 2)
    best = None
    for x, y in places:
        c = rows[y][x]
        if max(c) < 64:
            continue
        spread = max(abs(n[k] - c[k]) for dy in range(-2, 3) for n in rows[y + dy][x - 2:x + 3] for k in range(3))
        if best is None or spread < best[0][0]:
            best = ((spread, 0), x, y, c)
            if spread == 0:
                break
    if best is None:
        sys.exit('first-pixel: the photo has no pixel bright enough to watch')
    return best

path, png, screen_w, screen_h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
w, h, rows = read_bmp(path)
write_png(png, w, h, rows)
(spread, _), x, y, (r, g, b) = pick(w, h, rows)
print((screen_w - w) // 2 + x, (screen_h - h) // 2 + y, '%02X%02X%02X' % (r, g, b), spread)
EOF
read -r probe_x probe_y probe_rgb probe_spread <"$work/probe"
tolerance=$((probe_spread + ${TOLERANCE:-0}))

# A display of our own: the first free one from :90 up.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset -br >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 200); do
    [[ -S /tmp/.X11-unix/X$display ]] && break
    kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 2; }
    sleep 0.05
done
sleep 0.2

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
