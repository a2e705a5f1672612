#!/usr/bin/env bash
# Installs the program as a user (cmake --install into a scratch DESTDIR) and
# as Debian does (cpack -G DEB), checks what lands where, and runs the
# installed copy with the source tree out of sight:
#
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION [SANITIZED]
#
# Needs no root: the package is built and read, never installed.
set -euo pipefail

build=$1
source=$2
version=$3
# A sanitizer build keeps its source files' names for its reports.
sanitized=${4:-0}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/lumenfolio-install-test.XXXXXX")
saver_pid=
# cmake --install and cpack both rewrite the build's install manifest, which
# names the files of a user's own install for removing them again: the
# user's is put back, and none is left where there was none, so that it
# never names the files of this test's /usr prefix.
manifest=$build/install_manifest.txt
if [[ -e $manifest ]]; then
    cp -p "$manifest" "$work/install_manifest.txt"
fi
cleanup() {
    if [[ -n $saver_pid ]]; then
        kill "$saver_pid" 2>/dev/null || true
        wait "$saver_pid" 2>/dev/null || true
    fi
    if [[ -e $work/install_manifest.txt ]]; then
        cp -p "$work/install_manifest.txt" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Waits until the program started last ($saver_pid) has written the
# snapshot SHOT or has ended, for ten seconds at most, then ends it.
stop_after_snapshot() { # SHOT
    for _ in $(seq 100); do
        [[ -s $1 ]] && break
        kill -0 "$saver_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$saver_pid" 2>/dev/null || true
    wait "$saver_pid" 2>/dev/null || true
    saver_pid=
}

# ---- cmake --install into a scratch DESTDIR --------------------------------
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

program=$root/usr/bin/morvante
photo_tool=$root/usr/bin/lumenfolio-photos
for executable in "$program" "$photo_tool"; do
    name=${executable#"$root"/}
    [[ -f $executable && -x $executable ]] || fail "no executable $name"
    if readelf -S "$executable" | grep -q '\.symtab'; then
        fail "$name is not stripped"
    fi
    if [[ $sanitized != 1 ]] && grep -q -a -F "$source" "$executable"; then
        fail "$name names the source tree ($source)"
    fi
done

doc=$root/usr/share/doc/lumenfolio
for f in README.md PHOTOS.md copyright changelog.gz; do
    [[ -s $doc/$f ]] || fail "no usr/share/doc/lumenfolio/$f"
done
cmp -s "$doc/README.md" "$source/README.md" || fail "the installed README.md differs from the source's"
cmp -s "$doc/PHOTOS.md" "$source/resources/PHOTOS.md" || fail "the installed PHOTOS.md differs from the source's"
# Every picture the README links to, at the same path beside the installed
# README, and no picture it does not link to.
pictures=$(grep -o '](docs/pictures/[^)]*)' "$source/README.md" | sed 's/^](//; s/)$//' | sort -u)
[[ -n $pictures ]] || fail "found no pictures in the README"
for picture in $pictures; do
    cmp -s "$doc/$picture" "$source/$picture" || fail "the installed README's picture $picture is missing or differs"
done
[[ $(cd "$doc" && find docs -type f | sort) == "$pictures" ]] ||
    fail "the installed documents hold pictures the README does not show: $(cd "$doc" && find docs -type f)"
changelog_top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[[ $changelog_top == "lumenfolio ($version) "* ]] ||
    fail "the changelog's latest entry is not version $version: $changelog_top"

# The help topics, in the product's data folder, where the installed
# program looks for them from its own folder.
topics=$root/usr/share/lumenfolio/helptopics.txt
cmp -s "$topics" "$source/resources/helptopics.txt" || fail "usr/share/lumenfolio/helptopics.txt is missing or differs from the source's"
grep -q '^\[control\.hlp 9000\]' "$topics" || fail "the help topics hold no topic for the saver's help context"

# The manual page: no warnings when rendered, the version, and every variable
# of the README's configuration table and every exit code of its table.
man=$root/usr/share/man/man1/morvante.1.gz
[[ -s $man ]] || fail "no usr/share/man/man1/morvante.1.gz"
gzip -t "$man" || fail "the manual page is not gzip data"
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$man" >"$work/man.txt" 2>"$work/man.err" ||
    { cat "$work/man.err" >&2; fail "man could not render the manual page"; }
[[ ! -s $work/man.err ]] || { cat "$work/man.err" >&2; fail "man --warnings warned about the manual page"; }
grep -q "Lumenfolio $version" "$work/man.txt" || fail "the manual page does not state version $version"
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" SECURITY EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" "$work/man.txt" || fail "the manual page has no $section section"
done
environment=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' "$work/man.txt")
variables=$(sed -n '/^## Configuration/,/^## /s/^| `\([A-Z_]*\)` |.*/\1/p' "$source/README.md")
[[ -n $variables ]] || fail "found no variables in the README's configuration table"
for v in $variables; do
    grep -q "^ *$v\$" <<<"$environment" || fail "the manual page's ENVIRONMENT does not describe $v"
done
exit_status=$(sed -n '/^EXIT STATUS$/,/^SECURITY$/p' "$work/man.txt")
codes=$(sed -n '/^Exit codes:/,/^## /s/^| \([0-9]\) |.*/\1/p' "$source/README.md")
[[ -n $codes ]] || fail "found no exit codes in the README's table"
for c in $codes; do
    grep -q "^ *$c " <<<"$exit_status" || fail "the manual page's EXIT STATUS does not describe $c"
done
for example in "xss-lock -- morvante /s" "xautolock -time 10 -locker 'morvante /s'" \
    "swayidle -w timeout 600 'morvante /s'" "XSECURELOCK_SAVER="; do
    grep -q -F -- "$example" "$work/man.txt" || fail "the manual page's EXAMPLES lack: $example"
done

# The photo tool's manual page: no warnings, the version, its sections, its
# option and its exit codes.
tool_man=$root/usr/share/man/man1/lumenfolio-photos.1.gz
[[ -s $tool_man ]] || fail "no usr/share/man/man1/lumenfolio-photos.1.gz"
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$tool_man" >"$work/tool-man.txt" 2>"$work/tool-man.err" ||
    { cat "$work/tool-man.err" >&2; fail "man could not render lumenfolio-photos(1)"; }
[[ ! -s $work/tool-man.err ]] || { cat "$work/tool-man.err" >&2; fail "man --warnings warned about lumenfolio-photos(1)"; }
grep -q "Lumenfolio $version" "$work/tool-man.txt" || fail "lumenfolio-photos(1) does not state version $version"
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" "$work/tool-man.txt" || fail "lumenfolio-photos(1) has no $section section"
done
tool_exit_status=$(sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' "$work/tool-man.txt")
for c in 0 1 2; do
    grep -q "^ *$c " <<<"$tool_exit_status" || fail "lumenfolio-photos(1)'s EXIT STATUS does not describe $c"
done
grep -q -e "--screen WIDTHxHEIGHT" "$work/tool-man.txt" || fail "lumenfolio-photos(1) does not describe --screen"
grep -q "lumenfolio-photos(1)" "$work/man.txt" || fail "morvante(1) does not name lumenfolio-photos(1)"

# The installed tool fills a cache from the installed pictures.
tool_said=$(env -i PATH=/usr/bin:/bin HOME="$work/tool-home" "$photo_tool" --screen 800x600 "$doc/docs/pictures") ||
    fail "the installed lumenfolio-photos failed on the installed pictures: $tool_said"
[[ $tool_said == "lumenfolio-photos: "*" photos for a 800x600 screen in $work/tool-home/.cache/lumenfolio "* ]] ||
    fail "the installed lumenfolio-photos said: $tool_said"
[[ -n $(find "$work/tool-home/.cache/lumenfolio" -type f) ]] || fail "the installed lumenfolio-photos filled no cache"

# The program's modules, read-only where the program looks for them, and
# found there: the installed program shows the installed pictures as its
# photo folder, saying nothing of the built-in photos.
for module in photos.so wayland.so fonts.so snapshots.so; do
    [[ -f $root/usr/lib/lumenfolio/$module && ! -x $root/usr/lib/lumenfolio/$module ]] ||
        fail "no usr/lib/lumenfolio/$module, or it is executable"
done
mkdir -p "$work/folder-home" "$work/folder-shots"
env -i PATH=/usr/bin:/bin HOME="$work/folder-home" LUMENFOLIO_DISPLAY=headless LUMENFOLIO_SCREEN=800x600x8 \
    LUMENFOLIO_SNAPSHOTS="$work/folder-shots" LUMENFOLIO_HOME="$work/folder-home" XDG_RUNTIME_DIR="$work/folder-home" \
    LUMENFOLIO_PHOTOS="$doc/docs/pictures" "$program" /s >"$work/folder.log" 2>&1 &
saver_pid=$!
stop_after_snapshot "$work/folder-shots/0001.png"
[[ -s $work/folder-shots/0001.png ]] || { cat "$work/folder.log" >&2; fail "the installed program showed no photo folder"; }
! grep -q "built-in photos" "$work/folder.log" || { cat "$work/folder.log" >&2; fail "the installed program did not load its photo module"; }
# The configuration dialog shows only once its fonts are open, through the
# font module.
mkdir -p "$work/dialog-home" "$work/dialog-shots"
env -i PATH=/usr/bin:/bin HOME="$work/dialog-home" LUMENFOLIO_DISPLAY=headless LUMENFOLIO_SCREEN=800x600x8 \
    LUMENFOLIO_SNAPSHOTS="$work/dialog-shots" LUMENFOLIO_HOME="$work/dialog-home" \
    XDG_RUNTIME_DIR="$work/dialog-home" "$program" /c >"$work/dialog.log" 2>&1 &
saver_pid=$!
stop_after_snapshot "$work/dialog-shots/0001.png"
[[ -s $work/dialog-shots/0001.png ]] || { cat "$work/dialog.log" >&2; fail "the installed program showed no configuration dialog"; }

# The autostart entry: shipped outside any autostart directory, starting an
# installed launcher that runs the installed program.
desktop=$root/usr/share/lumenfolio/autostart/lumenfolio-idle.desktop
[[ -s $desktop ]] || fail "no usr/share/lumenfolio/autostart/lumenfolio-idle.desktop"
[[ ! -e $root/etc/xdg/autostart ]] || fail "something is installed in etc/xdg/autostart, where it would be enabled"
grep -q -x '\[Desktop Entry\]' "$desktop" || fail "the autostart entry has no [Desktop Entry] group"
grep -q -x 'Type=Application' "$desktop" || fail "the autostart entry is not Type=Application"
! grep -q -i -x 'Hidden=true' "$desktop" || fail "the autostart entry would stay off when copied to ~/.config/autostart"
launcher=$(sed -n 's/^Exec=//p' "$desktop")
[[ $launcher == /usr/libexec/lumenfolio/lumenfolio-idle ]] || fail "the autostart entry starts \"$launcher\""
[[ -x $root$launcher ]] || fail "the autostart entry's launcher $launcher is not installed"
sh -n "$root$launcher" || fail "the launcher is not a valid sh script"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the autostart entry"
fi

# The launcher, with stand-ins for the idle launchers that say how they were
# started: swayidle in a Wayland session, else xss-lock in a login session,
# else xautolock; each with the program installed beside it. The stand-ins
# lie in folders of their own, with only what the launcher needs besides,
# so that the idle launchers installed on this machine are out of sight.
stand_in() { # FOLDER TOOL...
    local folder=$work/$1
    shift
    mkdir -p "$folder"
    ln -sf "$(command -v dirname)" "$folder/dirname"
    for tool; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/started" >"$folder/$tool"
        chmod +x "$folder/$tool"
    done
}
stand_in all swayidle xss-lock xautolock xset
stand_in x11 xss-lock xautolock xset
stand_in none
env -i PATH="$work/all" WAYLAND_DISPLAY=wayland-1 XDG_SESSION_ID=7 "$root$launcher" ||
    fail "the launcher failed in a Wayland session"
env -i PATH="$work/all" XDG_SESSION_ID=7 "$root$launcher" || fail "the launcher failed in a login session"
env -i PATH="$work/all" "$root$launcher" || fail "the launcher failed without a login session"
expected="swayidle -w timeout 600 '$root/usr/bin/morvante' /s
xset s 600 600
xss-lock -- $root/usr/bin/morvante /s
xautolock -time 10 -locker '$root/usr/bin/morvante' /s"
[[ $(cat "$work/started") == "$expected" ]] ||
    fail "the launcher started, expected:"$'\n'"$expected"$'\n'"but started:"$'\n'"$(cat "$work/started")"
# Without its idle launcher it starts none, and says so in one line: in a
# Wayland session the X11 ones, which see only X11 windows' input there,
# are no stand-in for swayidle.
rm "$work/started"
for case in "x11 WAYLAND_DISPLAY=wayland-1:swayidle is not installed" "none XDG_SESSION_ID=7:neither xss-lock nor xautolock"; do
    read -r folder variable <<<"${case%%:*}"
    said=$(env -i PATH="$work/$folder" "$variable" "$root$launcher" 2>&1) &&
        fail "the launcher succeeded with $variable and only $folder"
    [[ $said == "lumenfolio-idle: "*"${case#*:}"* && $(wc -l <<<"$said") -eq 1 ]] ||
        fail "with $variable and only $folder the launcher said: $said"
done
[[ ! -e $work/started ]] || fail "the launcher started without its idle launcher: $(cat "$work/started")"

# ---- cmake --install into a prefix, and taken away by its manifest ---------
# As the README says: every file it installed is named in the build's
# install_manifest.txt, and removing those leaves no file behind.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/prefix.log" 2>&1 ||
    { cat "$work/prefix.log" >&2; fail "cmake --install --prefix failed"; }
[[ $(sort "$manifest") == $(find "$prefix" -type f | sort) ]] ||
    fail "install_manifest.txt does not name exactly the installed files"
xargs rm < "$manifest"
[[ -z $(find "$prefix" ! -type d) ]] || fail "removing the manifest's files left: $(find "$prefix" ! -type d)"

# ---- the Debian package ----------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work/package"/lumenfolio_"$version"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no lumenfolio_${version}_*.deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == lumenfolio ]] || fail "the package is called $(field Package)"
[[ $(field Version) == "$version" ]] || fail "the package's version is $(field Version), not $version"
[[ $(field Section) == x11 ]] || fail "the package's section is $(field Section)"
[[ $(field Maintainer) == *"<"*@*">" ]] || fail "the package's maintainer is \"$(field Maintainer)\""
[[ $(field Recommends) == "xautolock | xss-lock | swayidle" ]] || fail "the package recommends \"$(field Recommends)\""
[[ -n $(field Description | sed -n 2p) ]] || fail "the package has no long description"
depends=$(field Depends)
echo "Depends: $depends"
for d in fonts-wine fonts-dejavu-core fonts-dejavu-extra libc6 libxcb1 libfreetype6 libpng16-16; do
    [[ ", $depends," == *", $d "* || ", $depends," == *", $d,"* ]] || fail "the package does not depend on $d"
done

# The package holds the files cmake --install put in /usr, no more, no fewer,
# owned by root, with the permissions Debian expects.
dpkg-deb -c "$deb" >"$work/contents"
diff <(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' "$work/contents" | sort) \
    <(cd "$root" && find . -type f | sed 's/^\.//' | sort) ||
    fail "the package's files differ from the installed tree's (< package, > cmake --install)"
while read -r mode owner _ _ _ path _; do
    [[ $owner == root/root ]] || fail "$path is owned by $owner"
    case $mode:$path in
        d*:*) [[ $mode == drwxr-xr-x ]] || fail "directory $path has mode $mode" ;;
        *:./usr/bin/morvante | *:./usr/bin/lumenfolio-photos | *:./usr/libexec/lumenfolio/lumenfolio-idle)
            [[ $mode == -rwxr-xr-x ]] || fail "$path has mode $mode" ;;
        *) [[ $mode == -rw-r--r-- ]] || fail "$path has mode $mode" ;;
    esac
done <"$work/contents"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

if command -v lintian >/dev/null; then
    lintian "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    if grep -q '^E: ' "$work/lintian.log"; then
        fail "lintian found errors"
    fi
else
    echo "lintian is not installed: the package is not checked by it"
fi

# ---- the installed program, away from the source and build trees ----------
# The program with its modules, in the installed tree's layout.
mkdir -p "$work/run/bin" "$work/run/lib" "$work/shots" "$work/home" "$work/runtime"
cp "$program" "$work/run/bin/morvante"
cp -R "$root/usr/lib/lumenfolio" "$work/run/lib/lumenfolio"
environment=(env -i PATH=/usr/bin:/bin LUMENFOLIO_DISPLAY=headless LUMENFOLIO_SCREEN=800x600x8
    LUMENFOLIO_SNAPSHOTS="$work/shots" LUMENFOLIO_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime")
cd "$work/run/bin"
hide=("$source")
[[ $build == "$source"/* ]] || hide+=("$build")
if unshare --user --map-root-user --mount true 2>/dev/null; then
    # Empty directories over the source and build trees, for this process only.
    mounts=""
    for d in "${hide[@]}"; do mounts+="mount -t tmpfs none '$d' && "; done
    unshare --user --map-root-user --mount sh -c "${mounts}exec \"\$@\"" sh "${environment[@]}" ./morvante /s \
        >"$work/saver.log" 2>&1 &
else
    echo "no user namespaces: the copy runs with the source tree in place"
    "${environment[@]}" ./morvante /s >"$work/saver.log" 2>&1 &
fi
saver_pid=$!
shot=$work/shots/0001.png
stop_after_snapshot "$shot"
[[ -s $shot ]] || { cat "$work/saver.log" >&2; fail "the installed program wrote no snapshot"; }
# A PNG of the screen asked for: the signature, then IHDR with 800 x 600.
[[ $(od -An -tx1 -N8 "$shot" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "0001.png is not a PNG file"
[[ $(od -An -tx1 -j16 -N8 "$shot" | tr -d ' \n') == 0000032000000258 ]] || fail "0001.png is not 800 x 600"

echo "PASS"
