#!/usr/bin/env bash
# Renders the compiled-in artwork from the SVG sources beside this script.
# Needs ImageMagick (convert). The rendered files are committed, so a normal
# build does not need it; run this after changing an SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { # svg size png
    convert -background none -density 384 "$1" -resize "$2x$2" \
        -define png:color-type=6 -define png:exclude-chunks=date,time \
        -strip "PNG32:$3"
}

for s in 48 32 16; do render "$here/logo.svg" "$s" "$tmp/logo-$s.png"; done
convert "$tmp/logo-48.png" "$tmp/logo-32.png" "$tmp/logo-16.png" "$out/logo.ico"
render "$here/add.svg" 16 "$out/files/Add.png"
render "$here/delete.svg" 16 "$out/files/Delete.png"
# Larger renderings for desktop menus and installers.
mkdir -p "$out/icons"
for s in 16 32 48 64 128 256; do render "$here/logo.svg" "$s" "$out/icons/tessaldrin-$s.png"; done
