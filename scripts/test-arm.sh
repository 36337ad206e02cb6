#!/usr/bin/env bash
# Builds the analyzer for the instrument's 32-bit ARM and tests it under qemu's
# user-mode emulation:
#   armhf, simulator seams:  the whole test suite runs under qemu-arm;
#   armhf, instrument seams: the analyzer and the recovery program link;
#   armel (soft float, like the instrument's core), instrument seams: the analyzer links;
#   armel, simulator seams:  the numeric kernels' tests run under qemu-arm.
# Installs what it needs (run as root on Debian 12 or later; the desktop build's
# packages come from setup.sh). The ARM libraries are unpacked into
# build-arm/sysroot-ARCH, beside the desktop's, by arm-sysroot.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-arm-linux-gnueabihf g++-arm-linux-gnueabi qemu-user

source scripts/ccache.sh
jobs=$(nproc)
unset DISPLAY  # the analyzer runs headless in tests
mkdir -p build-arm
scripts/arm-sysroot.sh armhf "$PWD/build-arm/sysroot-armhf"
scripts/arm-sysroot.sh armel "$PWD/build-arm/sysroot-armel"

# cross ARCH TRIPLE PLATFORM DIR [-DOPTION...] TARGETS...: configures (once) and builds.
cross() {
  local arch=$1 triple=$2 platform=$3 dir=$4
  shift 4
  local options=() targets=()
  for a in "$@"; do
    case $a in -D*) options+=("$a") ;; *) targets+=("$a") ;; esac
  done
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $MOONFISH_LAUNCHER \
      -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux.cmake -DMOONFISH_ARM_TRIPLE="$triple" \
      -DMOONFISH_ARM_SYSROOT="$PWD/build-arm/sysroot-$arch" -DMOONFISH_PLATFORM="$platform" \
      -DMOONFISH_NATIVE_BUILD="$PWD/build" "${options[@]}"
  fi
  cmake --build "$dir" --target "${targets[@]}"
}

# The recovery program's Qt comes from the armhf sysroot; its code generators
# (moc) are the desktop's own.
qt_host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake")

# qemu's user-mode emulation can hang a multi-threaded program that forks (as the
# analyzer does for its shell steps); a test that fails under it runs once more.
emulated_ctest() { ctest --output-on-failure -j"$jobs" --repeat until-pass:2 "$@"; }

echo "== armhf, simulator seams: the test suite under qemu-arm"
# The recovery program's tests stay on the desktop (its engine is plain Qt Core
# code; the analyzer is what the emulated run is for).
# The power-cut matrices stay there too: they test the order of file steps, not
# the processor, and fork a child per cut point, which the emulation may hang.
cross armhf arm-linux-gnueabihf host build-arm/armhf -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON all
(cd build-arm/armhf && emulated_ctest -E '^(AnalyzerPowerCut|PowerCutHarness)\.')

echo "== armhf, instrument seams: the analyzer and the recovery program link"
cross armhf arm-linux-gnueabihf target build-arm/armhf-target "${qt_host[@]}" moonfish recovery

echo "== armel, instrument seams: the analyzer links"
cross armel arm-linux-gnueabi target build-arm/armel-target moonfish

echo "== armel, simulator seams: the numeric kernels' tests under qemu-arm"
cross armel arm-linux-gnueabi host build-arm/armel test_dtf
# Only test_dtf is built here; the others, and the image comparison, stand as
# placeholders, and the fuzz programs' replays are not built.
(cd build-arm/armel && emulated_ctest -E '_NOT_BUILT$|^ArchFiles|^Fuzz\.')
