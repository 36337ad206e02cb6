#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# A whole run (packages, the desktop, sanitizer and ARM builds) takes about 8 GB
# of disk; the free space goes in the log for when it runs out.
df -h .
scripts/setup.sh
jobs=$(nproc)
unset DISPLAY  # the analyzer runs headless in tests

scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

scripts/build.sh build-asan -DMOONFISH_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")
