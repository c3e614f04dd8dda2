#!/usr/bin/env bash
# CPack builds tessaldrin_<version>_<arch>.deb; unpacked into a scratch root
# it has the files in their places, and its control data names the Qt
# runtime packages the program links and recommends xdg-utils, Qt's
# Wayland platform plugin and Qt's translations.
# shellcheck source=tests/packaging/common.sh
source "$(dirname "$0")/common.sh"
need_tools cpack dpkg-deb dpkg-shlibdeps file readelf

arch=$(dpkg --print-architecture)
deb=$scratch/out/tessaldrin_${version}_$arch.deb
(cd "$build_dir" && cpack -G DEB -B "$scratch/out") >cpack.log 2>&1 ||
    { cat cpack.log >&2; exit 1; }
[ -f "$deb" ] || { cat cpack.log >&2; echo "FAIL: $deb was not made" >&2; exit 1; }

dpkg-deb -x "$deb" root
check_tree root/usr

[ "$(dpkg-deb -f "$deb" Package)" = tessaldrin ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || fail "package does not recommend xdg-utils"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland || fail "package does not recommend qt6-wayland"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-translations-l10n || fail "package does not recommend qt6-translations-l10n"

# Each Qt library the packaged program and its update check load must come
# with the package that ships it here; the widgets and core libraries always do.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
needed=$(readelf -d root/usr/bin/tessaldrin "root/usr/$gui_path" "root/usr/$updates_path" |
    sed -n 's/.*NEEDED.*\[\(libQt6[^]]*\)\]/\1/p' | sort -u)
packages=(libqt6core6 libqt6widgets6)
for soname in $needed; do
    package=$(dpkg -S "*/$soname" 2>/dev/null | head -n 1 | cut -d: -f1) || true
    if [ -n "$package" ]; then packages+=("$package"); else fail "no installed package ships $soname"; fi
done
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
    echo "$depends" | grep -qE "(^|, )$package( |,|$)" || fail "Depends lacks $package"
done

finish
