#!/usr/bin/env bash
# Makes the Wine prefix that the tests of the native saver copy, one copy
# for each test: a new 64-bit prefix in the given directory (removed first),
# made without a display and without Wine's offer to download its Mono and
# Gecko add-ons, which the saver does not use (the tests have no network).
# The prefix gets the bitmap MS Sans Serif of fonts-wine, the font of the
# saver's dialogs, which the Linux build draws them in too: the Wine of the
# distribution loads no font of its own from there, and without it the
# dialogs would come out in DejaVu, wider than on Linux.
set -euo pipefail
prefix=$1
font=${2:-/usr/share/wine/fonts/sserife.fon}
if [ ! -f "$font" ]; then
    echo "make_prefix.sh: $font is missing (package fonts-wine)" >&2
    exit 1
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wine wineboot --init
# The registry is written when the prefix's server ends.
wineserver -w
test -f "$prefix/system.reg"
# The system's font list names it already ("MS Sans Serif"="sserife.fon"),
# a file of the Fonts folder.
grep -q '^"MS Sans Serif"="sserife.fon"$' "$prefix/system.reg"
cp "$font" "$prefix/drive_c/windows/Fonts/sserife.fon"
