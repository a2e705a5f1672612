#!/usr/bin/env bash
# Converts the pictures of a photo folder once, ahead of time, into the
# photo cache that the program reads with LUMENFOLIO_PHOTOS, so that even
# its first start shows them at once:
#
#   scripts/photo-cache.sh FOLDER [--screen WIDTHxHEIGHT]
#
# The photos are made for the screen the program would show on (the X
# display in DISPLAY, else the headless screen of LUMENFOLIO_SCREEN), or
# for the size --screen gives. They go to $XDG_CACHE_HOME/lumenfolio, else
# ~/.cache/lumenfolio. Installs what is missing and builds the converter
# (build/release/lumenfolio-photos, the program's own code) first. Exits 0
# when the folder gave at least one photo, 1 when it gave none, 2 for a
# wrong command line.
set -euo pipefail

# The folder as the program will be given it, whatever directory this
# script then works in.
args=()
for arg in "$@"; do
    if [[ $arg != -* && -d $arg ]]; then
        arg=$(cd "$arg" && pwd)
    fi
    args+=("$arg")
done
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release -DLUMEN_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target lumenfolio-photos -j "$(nproc)" >/dev/null
exec build/release/lumenfolio-photos "${args[@]}"
