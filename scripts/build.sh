#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds one build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
dir=$1
shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $MOONFISH_LAUNCHER "$@"
fi
cmake --build "$dir"
