# shellcheck shell=bash disable=SC2034 # its variables are read by the tests
# Shared by the packaging tests: argument handling, a scratch directory and
# the checks of an installed tree. Sourced, not run.
set -euo pipefail

build_dir=$1
program=$2
version=$3
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
app_id=org.tessaldrin.Tessaldrin
# Where the full program is installed below the prefix.
gui_path=libexec/tessaldrin/tessaldrin
# The update check, which the full program loads from its own folder.
updates_path=libexec/tessaldrin/tessaldrin-updates.so
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            { echo "FAIL: $tool is missing; run scripts/install-deps test" >&2; exit 1; }
    done
}

[ -x "$program" ] || { echo "FAIL: $program is not built; build tessaldrin_app first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# desktop_value FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_value() {
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1"
}

# check_tree PREFIX: everything the desktop needs is where it looks for it.
check_tree() {
    local prefix=$1 app desktop icon_name png size linked
    # The command, and the full program it becomes when no running program
    # takes the start over.
    for app in "$prefix/bin/tessaldrin" "$prefix/$gui_path"; do
        if [ ! -f "$app" ] || [ ! -x "$app" ]; then fail "$app is missing or not executable"; fi
        file -b "$app" | grep -q '^ELF' || fail "$app is not an ELF program: $(file -b "$app")"
    done
    file -b "$prefix/$updates_path" | grep -q '^ELF.*shared object' ||
        fail "the update check $prefix/$updates_path is missing or not a shared object"
    # Loading Qt Network would cost every start; only the update check needs it.
    linked=$(readelf -d "$prefix/$gui_path" 2>&1) || true
    if grep -q 'NEEDED.*\[libQt6Network' <<<"$linked"; then
        fail "the full program links libQt6Network"
    fi
    grep -q 'NEEDED.*\[libQt6Widgets' <<<"$linked" || fail "cannot read what the full program links"
    linked=$(readelf -d "$prefix/$updates_path" 2>&1) || true
    grep -q 'NEEDED.*\[libQt6Network' <<<"$linked" ||
        fail "the update check does not link libQt6Network"

    desktop=$prefix/share/applications/$app_id.desktop
    [ -f "$desktop" ] || { fail "no desktop entry at $desktop"; return; }
    [ "$(desktop_value "$desktop" Exec)" = tessaldrin ] ||
        fail "desktop entry must start the program without arguments, has Exec=$(desktop_value "$desktop" Exec)"
    [ -f "$prefix/share/metainfo/$app_id.metainfo.xml" ] || fail "no AppStream metainfo"
    # Help > Index opens it when the working folder has no help file.
    cmp -s "$prefix/share/doc/tessaldrin/manual.html" "$source_dir/docs/manual.html" ||
        fail "the user manual is not at $prefix/share/doc/tessaldrin/manual.html"

    # Every size that files/art/render.sh produced, under the name the entry uses.
    icon_name=$(desktop_value "$desktop" Icon)
    [ -n "$icon_name" ] || fail "desktop entry has no icon"
    for png in "$source_dir"/files/icons/tessaldrin-*.png; do
        size=${png##*-}
        size=${size%.png}
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
        if [ ! -f "$icon" ]; then
            fail "icon $icon is missing"
        elif ! file -b "$icon" | grep -q "PNG image data, $size x $size"; then
            fail "icon $icon is not ${size}x$size: $(file -b "$icon")"
        fi
    done
}
