#!/usr/bin/env bash
# soak.sh [SECONDS] [SEED]: runs the analyzer headless on a fresh instrument
# root, keeps its PC link busy with random traffic (moonfish-soak) for
# SECONDS (3600 by default), and reports the analyzer's memory (resident set
# and heap) after a warm-up and at the end. Not part of CI: it takes as long
# as it is told to.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
seed=${2:-$RANDOM}
warmup=$(( seconds < 600 ? seconds / 10 + 1 : 60 ))
# Growth beyond this (KiB) counts as memory that is not flat.
allowed_kib=1024

scripts/build.sh build >/dev/null
root=$(mktemp -d /tmp/moonfish-soak-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
build/image/mkroot "$root" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

MOONFISH_ROOT=$root MOONFISH_LAN_PORT=$port SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  build/moonfish/moonfish >"$root/console.log" 2>&1 &
pid=$!

memory() { awk '/^(VmRSS|VmData):/ {printf "%s %s ", $1, $2}' "/proc/$pid/status"; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }

echo "warm-up: $warmup s"
build/tools/link/moonfish-soak "127.0.0.1:$port" "$warmup" "$seed" >/dev/null
start_rss=$(rss)
echo "memory at the start: $(memory)"
# The resident set every tenth of the run, to show its course.
(
  for i in 1 2 3 4 5 6 7 8 9; do
    sleep $(( seconds / 10 ))
    kill -0 "$pid" 2>/dev/null && echo "memory after $(( i * seconds / 10 )) s: $(rss) KiB"
  done
) &
sampler=$!
set +e
build/tools/link/moonfish-soak "127.0.0.1:$port" "$seconds" "$((seed + 1))"
soak=$?
set -e
kill "$sampler" 2>/dev/null || true
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the analyzer is gone; its console:"
  tail -20 "$root/console.log"
  exit 1
fi
end_rss=$(rss)
echo "memory at the end:   $(memory)"
growth=$(( end_rss - start_rss ))
echo "resident set: $start_rss KiB -> $end_rss KiB (growth $growth KiB, allowed $allowed_kib)"
[ "$soak" -eq 0 ] && [ "$growth" -le "$allowed_kib" ] && echo "soak: answering, memory flat" && exit 0
echo "soak: FAILED"
exit 1
