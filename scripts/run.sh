#!/usr/bin/env bash
# Sets up, builds, and runs the analyzer on the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
export MOONFISH_ROOT="${MOONFISH_ROOT:-$PWD/build/root}"
if [ "$MOONFISH_ROOT" != "$PWD/build/root" ]; then
  build/image/mkroot "$MOONFISH_ROOT" --restart "$PWD/build/moonfish/moonfish"
fi
exec build/moonfish/moonfish
