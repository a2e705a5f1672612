# Sourced by the benchmark scripts: a work folder and a private X server of
# their own, both gone when the script ends, however it ends.
#
#   start_server WIDTHxHEIGHT   Xvfb at 24 bits on the first free display
#                               from :90 (FIRST_DISPLAY); sets $display
#   stop_server

work=$(mktemp -d)
server=

stop_server() {
    if [[ -n $server ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

start_server() {
    display=${FIRST_DISPLAY:-90}
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 "$1x24" -nolisten tcp -noreset -br >"$work/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 200); do
        [[ -S /tmp/.X11-unix/X$display ]] && break
        kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 2; }
        sleep 0.05
    done
    sleep 0.2
}
