#!/usr/bin/env bash
# Makes the Wine prefix that the tests of the native saver copy, one copy
# for each test: a new 64-bit prefix in the given directory (removed first),
# made without a display and without Wine's offer to download its Mono and
# Gecko add-ons, which the saver does not use (the tests have no network).
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wine wineboot --init
# The registry is written when the prefix's server ends.
wineserver -w
test -f "$prefix/system.reg"
