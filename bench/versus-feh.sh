#!/usr/bin/env bash
# The saver beside an image viewer (feh) showing the same two photos
# full-screen the same way (unscaled, centred, changing every 5 seconds),
# on private X servers of three sizes, no window manager. For each size it
# prints three ratios, morvante ÷ feh (below 1 is better):
#   first pixel  from starting the process to the first photo's pixel on
#                the screen (median of RUNS alternating runs);
#   wake         from a key (Escape, pressed through the X server's test
#                extension half a second after the photo showed) to the
#                program's windows unmapped and the photo's pixel gone
#                (median of RUNS alternating runs);
#   CPU          user + system time over SECONDS of slideshow;
#   peak RSS     the process's largest resident set over that slideshow
#                (its own high-water mark, VmHWM, read just before the end:
#                the kernel's ru_maxrss also counts the launcher's pages
#                mapped in the child between fork and exec, about 10 MB of
#                Python here, which hides anything smaller).
#
#   bench/versus-feh.sh BUILD_DIR
#
# Environment: RUNS (7), SECONDS_SHOWN (30), SIZES ("1024x768 1920x1080
# 3840x2160"). Needs Xvfb and feh: sudo apt-get install xvfb feh.
set -euo pipefail

build=${1:?usage: versus-feh.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-7}
shown=${SECONDS_SHOWN:-30}
sizes=${SIZES:-1024x768 1920x1080 3840x2160}
morvante=$build/morvante
for need in "$morvante"; do
    [[ -x $need ]] || { echo "versus-feh: $need is missing" >&2; exit 2; }
done
[[ -x $build/bench/firstpixel ]] || { echo "versus-feh: build the firstpixel target first" >&2; exit 2; }
[[ -x $build/bench/wakepixel ]] || { echo "versus-feh: build the wakepixel target first" >&2; exit 2; }
command -v feh >/dev/null || { echo "versus-feh: feh is not installed" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "versus-feh: Xvfb is not installed" >&2; exit 2; }

source "$here/xserver.sh"

# The photos as PNG for feh.
for id in 301 302; do
    "$here/photo.py" png "$here/../resources/photos/photo$id.bmp" "$work/photo$id.png"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# One run of SECONDS_SHOWN, ended with SIGTERM: prints "CPU_SECONDS PEAK_KB",
# the CPU from the kernel's account of the process (to the microsecond), the
# peak from its high-water mark since it started the program.
slideshow() {
    /usr/bin/python3 - "$shown" "$@" 2>>"$work/runs.log" <<'PY'
import os, signal, subprocess, sys, time
child = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(float(sys.argv[1]))
with open('/proc/%d/status' % child.pid) as status:
    peak = next(int(line.split()[1]) for line in status if line.startswith('VmHWM:'))
child.send_signal(signal.SIGTERM)
_, _, usage = os.wait4(child.pid, 0)
print('%.4f %d' % (usage.ru_utime + usage.ru_stime, peak))
PY
}

printf '%-10s %-28s %-28s %-28s %-28s\n' size 'first pixel (ms)' 'wake (ms)' 'CPU (s)' 'peak RSS (MB)'
for size in $sizes; do
    width=${size%x*}
    height=${size#*x}
    start_server "$size"
    # A pixel of photo 301 to watch, where the saver and feh both put it:
    # the photo centred on the screen.
    read -r px py rgb spread < <("$here/photo.py" probe "$here/../resources/photos/photo301.bmp" "$width" "$height")
    home=$work/home
    mkdir -p "$home"
    printf '[ScreenSaver.Lumenfol]\nSpeed=5\n' >"$home/control.ini"
    feh_first=() our_first=() feh_wake=() our_wake=()
    for ((i = 0; i < runs; i++)); do
        feh_first+=("$("$build/bench/firstpixel" --display ":$display" --at "$px,$py" --rgb "$rgb" --tolerance "$spread" \
            --timeout-ms 15000 -- feh --fullscreen --hide-pointer --borderless --zoom 100 "$work/photo301.png" 2>>"$work/runs.log")")
        our_first+=("$(LUMENFOLIO_HOME=$home XDG_RUNTIME_DIR=$home "$build/bench/firstpixel" --display ":$display" \
            --at "$px,$py" --rgb "$rgb" --tolerance "$spread" --timeout-ms 15000 -- "$morvante" /s 2>>"$work/runs.log")")
        feh_wake+=("$("$build/bench/wakepixel" --display ":$display" --at "$px,$py" --rgb "$rgb" --tolerance "$spread" \
            -- feh --fullscreen --hide-pointer --borderless --zoom 100 "$work/photo301.png" 2>>"$work/runs.log")")
        our_wake+=("$(LUMENFOLIO_HOME=$home XDG_RUNTIME_DIR=$home "$build/bench/wakepixel" --display ":$display" \
            --at "$px,$py" --rgb "$rgb" --tolerance "$spread" -- "$morvante" /s 2>>"$work/runs.log")")
        sleep 0.2
    done
    read -r feh_cpu feh_rss < <(DISPLAY=:$display slideshow feh --fullscreen --hide-pointer --borderless --zoom 100 \
        -D 5 "$work/photo301.png" "$work/photo302.png")
    read -r our_cpu our_rss < <(DISPLAY=:$display LUMENFOLIO_HOME=$home XDG_RUNTIME_DIR=$home slideshow "$morvante" /s)
    stop_server
    fm=$(median "${feh_first[@]}") om=$(median "${our_first[@]}")
    fw=$(median "${feh_wake[@]}") ow=$(median "${our_wake[@]}")
    printf '%-10s %-28s %-28s %-28s %-28s\n' "$size" \
        "$(ratio "$om" "$fm") ($om vs $fm)" \
        "$(ratio "$ow" "$fw") ($ow vs $fw)" \
        "$(ratio "$our_cpu" "$feh_cpu") ($our_cpu vs $feh_cpu)" \
        "$(ratio "$our_rss" "$feh_rss") ($((our_rss / 1024)) vs $((feh_rss / 1024)))"
done
