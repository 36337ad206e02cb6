#!/usr/bin/env bash
# arm-sysroot.sh ARCH DIR: unpacks Debian's ARCH (armhf or armel) libraries the
# analyzer builds against into DIR, with everything they need to run under
# qemu-arm. The desktop's own development packages are not co-installable with
# their ARM twins, so they are unpacked here instead of installed.
# Safe to run again: an unchanged package list leaves DIR as it is.
set -euo pipefail
arch=$1
dir=$2

PACKAGES=(
  libc6-dev libstdc++6 libatomic1
  libsdl1.2-dev libsdl-image1.2-dev libsdl-net1.2-dev libsdl-gfx1.2-dev
  libjpeg-dev libpng-dev libfreetype-dev
  libgtest-dev
)
# The recovery program (Qt 6) is linked for armhf only.
if [ "$arch" = armhf ]; then PACKAGES+=(qt6-base-dev); fi

stamp="$dir/.packages"
wanted="$arch ${PACKAGES[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then exit 0; fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $SUDO dpkg --add-architecture "$arch"
  $SUDO apt-get update -qq
fi

# Every package the list needs, of that architecture only.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "${PACKAGES[@]/%/:$arch}" 2>/dev/null |
          grep -E "^[a-z0-9][^ <>]*:$arch\$" | sort -u)

debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
(cd "$debs" && apt-get download -qq $closure 2>/dev/null) ||
  { $SUDO apt-get update -qq && (cd "$debs" && apt-get download -qq $closure); }

rm -rf "$dir"
mkdir -p "$dir"
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
# Qt's code generators in the sysroot are ARM programs: the cross build takes
# the desktop's (QT_HOST_PATH), so their CMake packages must not be found here.
rm -rf "$dir"/usr/lib/*/cmake/Qt6*Tools
echo "$wanted" > "$stamp"
