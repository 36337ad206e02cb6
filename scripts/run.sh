#!/usr/bin/env bash
# run.sh [recovery]: sets up, builds, and runs the analyzer (or the recovery
# program) on the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ "${1:-}" = recovery ]; then
  # Its own root: the instrument image plus the recovery board's flash.
  export MOONFISH_ROOT="${MOONFISH_ROOT:-$PWD/build/recovery-root}"
  build/image/mkroot "$MOONFISH_ROOT"
  build/sim/sim-recovery --root "$MOONFISH_ROOT"
  echo "Plug a stick:  build/sim/sim-stick --root $MOONFISH_ROOT plug label=FIELDKIT from=FOLDER"
  exec build/recovery/recovery
fi
export MOONFISH_ROOT="${MOONFISH_ROOT:-$PWD/build/root}"
if [ "$MOONFISH_ROOT" != "$PWD/build/root" ]; then
  build/image/mkroot "$MOONFISH_ROOT" --restart "$PWD/build/moonfish/moonfish"
fi
exec build/moonfish/moonfish
