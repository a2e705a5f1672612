#!/usr/bin/env bash
# Packs the native screen saver as its Windows users download it (cpack -G
# ZIP in the native build directory) and checks the archive: its name, the
# one folder in it and the files there, the screen saver as built and the
# documents as written.
#
#   zip_test.sh NATIVE_BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$1
source=$2
version=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenfolio-zip-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G ZIP failed"; }
name=lumenfolio-$version-win64
archives=("$work"/package/*.zip)
[[ ${#archives[@]} -eq 1 && ${archives[0]} == "$work/package/$name.zip" ]] ||
    fail "cpack made ${archives[*]##*/}, not $name.zip"

expected="$name/PHOTOS.md
$name/README.md
$name/copyright.txt
$name/morvante.scr"
listed=$(cd "$work" && cmake -E tar tf "package/$name.zip" | sed 's:/$::' | grep -v "^$name$" | LC_ALL=C sort)
[[ $listed == "$expected" ]] || fail "the archive holds"$'\n'"$listed"$'\n'"not"$'\n'"$expected"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "../package/$name.zip")
cmp -s "$work/unpacked/$name/morvante.scr" "$build/morvante.scr" || fail "morvante.scr is not the one built"
cmp -s "$work/unpacked/$name/README.md" "$source/README.md" || fail "README.md is not the source's"
cmp -s "$work/unpacked/$name/PHOTOS.md" "$source/resources/PHOTOS.md" || fail "PHOTOS.md is not the source's"
cmp -s "$work/unpacked/$name/copyright.txt" "$source/packaging/copyright" || fail "copyright.txt is not the source's"

echo "PASS"
