#!/usr/bin/env bash
# Sets everything up, builds the program and runs it with the given saver
# command line, e.g. "scripts/run.sh /s" (the slideshow) or "scripts/run.sh /c"
# (the configuration dialog), saying what it does at each step and what the
# program's exit code means when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf 'run: %s\n' "$*" >&2; }

bash scripts/setup.sh
# Only the program: its tests need packages this command does not install.
say "building the program into build/release (the first build takes a minute or so)"
cmake --preset release -DLUMEN_BUILD_TESTS=OFF >/dev/null
# The build's progress lines; its warnings and errors go to standard error.
cmake --build --preset release --target morvante -j "$(nproc)" | grep --line-buffered -E '^\[ *[0-9]+%\]' >&2 || {
    status=${PIPESTATUS[0]}
    [[ $status -eq 0 ]] || { say "the build failed (exit code $status)"; exit "$status"; }
}

# Where it shows: the X display when there is one, else the headless screen.
display=${LUMENFOLIO_DISPLAY:-}
if [[ -z $display ]]; then
    display=$([[ -n ${DISPLAY:-} ]] && echo x11 || echo headless)
fi
if [[ $display == headless ]]; then
    if [[ -z ${LUMENFOLIO_SNAPSHOTS:-} ]]; then
        export LUMENFOLIO_SNAPSHOTS=$PWD/build/snapshots
        mkdir -p "$LUMENFOLIO_SNAPSHOTS"
        rm -f "$LUMENFOLIO_SNAPSHOTS"/[0-9][0-9][0-9][0-9].png
    fi
    if [[ -n ${DISPLAY:-} ]]; then
        say "LUMENFOLIO_DISPLAY asks for the headless screen:"
    else
        say "there is no X display to show on (DISPLAY is not set):"
    fi
    say "the program runs on the headless screen (${LUMENFOLIO_SCREEN:-1024x768x8}), and each time what it shows"
    say "changes, a picture of it is written to $LUMENFOLIO_SNAPSHOTS/0001.png, 0002.png, ..."
    say "nobody can type there, so it runs until you press Ctrl+C"
else
    say "running on the X display ${DISPLAY:-}; Ctrl+C here stops it too"
fi

# Ctrl+C reaches the program too; this script then says how it ended.
trap 'true' INT
set +e
build/release/morvante "$@"
code=$?
set -e
case $code in
0) say "exit code 0: the saver ran and was closed, or could not run (a message box or a line above says why)" ;;
1) say "exit code 1: the configuration dialog was closed (not a failure)" ;;
2) say "exit code 2: the host set-up is wrong, or the display went away (the line above says which)" ;;
3) say "exit code 3: the screen could not be locked: another program held the keyboard or the pointer" ;;
130 | 143) say "stopped" ;;
*) say "exit code $code" ;;
esac
exit "$code"
