#!/usr/bin/env bash
# `cmake --install` into a private prefix (as for ~/.local) gives a tree that
# desktop-file-validate and appstreamcli accept, and the shipped autostart
# example runs the one-click launch.
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
need_tools cmake file desktop-file-validate appstreamcli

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

finish
