#!/usr/bin/env bash
# `cmake --install` into a private prefix (as for ~/.local) gives a tree that
# desktop-file-validate and appstreamcli accept, the shipped autostart
# example runs the one-click launch, and the installed program's Help > Index
# opens the installed manual.
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
need_tools cmake file readelf desktop-file-validate appstreamcli Xvfb xdotool

prefix=$scratch/home/.local
cmake --install "$build_dir" --prefix "$prefix" >install.log ||
    { cat install.log >&2; exit 1; }
check_tree "$prefix"

desktop-file-validate "$prefix/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate rejects the desktop entry"
# validate-tree also checks that the metainfo's launchable desktop entry exists.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"

# A new version needs its release entry, or software centres show the old one.
newest=$(grep -o '<release [^>]*version="[^"]*"' "$prefix/share/metainfo/$app_id.metainfo.xml" |
    head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')
[ "$newest" = "$version" ] || fail "newest release in the metainfo is '$newest', the project is $version"

autostart=$source_dir/dist/tessaldrin-oneclick.desktop
desktop-file-validate "$autostart" || fail "desktop-file-validate rejects $autostart"
[ "$(desktop_value "$autostart" Exec)" = "tessaldrin -oneclick" ] ||
    fail "the autostart example must run 'tessaldrin -oneclick'"

# The installed program, on a display of its own, started in a folder without
# tessaldrin.chm; xdg-open only writes down what it was asked to open.
mkdir -p bin session/home session/work
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> %s/opened\n' "$scratch" >bin/xdg-open
chmod +x bin/xdg-open
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>xvfb.log &
xvfb=$!
trap 'kill "${app:-}" "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
export DISPLAY=:$(cat display)
(cd session/work && HOME=$scratch/session/home PATH=$scratch/bin:$PATH BROWSER=$scratch/bin/xdg-open \
    DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus QT_QPA_PLATFORM=xcb \
    exec "$prefix/bin/tessaldrin") >app.log 2>&1 &
app=$!
# A new list first shows a notice; it is acknowledged.
notice=$(timeout 20 xdotool search --sync --onlyvisible --name '^Notice$' | head -n 1) ||
    fail "the first-run notice did not show"
if [ -n "$notice" ]; then
    xdotool windowfocus "$notice"
    xdotool key Return
fi
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessaldrin v' | head -n 1) ||
    fail "the installed program's window did not show"
if [ -n "$main" ]; then
    sleep 0.5
    # F1 is Help > Index.
    xdotool windowfocus --sync "$main"
    sleep 0.3
    xdotool key F1
    for _ in $(seq 50); do [ -s opened ] && break; sleep 0.2; done
    expected="file://$(cd "$prefix" && pwd -P)/share/doc/tessaldrin/manual.html"
    [ "$(cat opened 2>/dev/null)" = "$expected" ] ||
        fail "Help > Index opened '$(cat opened 2>/dev/null)', not $expected"
fi
kill "$app" 2>/dev/null || true

finish
