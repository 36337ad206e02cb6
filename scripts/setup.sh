#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test,
# and any further packages named on the command line.
# Safe to run again; run as root on Debian 12 or later.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl1.2-dev libsdl-image1.2-dev libsdl-net1.2-dev libsdl-gfx1.2-dev
  libjpeg-dev libpng-dev zlib1g-dev libfreetype-dev
  fonts-dejavu-core fonts-noto-cjk fonts-droid-fallback
  qt6-base-dev qt6-multimedia-dev
  libgtest-dev
  python3 python3-numpy python3-scipy
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
