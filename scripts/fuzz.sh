#!/usr/bin/env bash
# fuzz.sh [--runs N] [--time SECONDS] [--jobs J] [TARGET...]: builds the fuzz
# programs with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz), then runs a campaign per target (all of fuzz/targets without
# names) until N executions or SECONDS of the campaign's own time, whichever
# comes first, J campaigns at a time, and prints a table of executions and
# findings. Own time is the clock less the time the fuzzing thread waited for
# a processor: the pauses the analyzer takes (settling, flash writes) count,
# waiting behind other work does not. A campaign that shares the machine (run
# it under nice) still gets its whole budget, and programs that mostly pause
# can run side by side. A crash input lands in fuzz/crashes/TARGET/: once its
# fault is fixed it stays there, and the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang
source scripts/ccache.sh
runs=10000000
seconds=3600
jobs=1
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

dir=build-fuzz
if [ ! -f $dir/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONFISH_FUZZ=ON $MOONFISH_LAUNCHER
fi
cmake --build $dir --target "${targets[@]/#/fuzz_}"

# Leaks of the long-lived analyzer state are not findings (and libFuzzer's
# check for them runs every input that allocates more than it frees twice:
# -detect_leaks=0); memory errors are, and so is an input that takes over a
# minute (-timeout=60).
# The programs' own console output is dropped (-close_fd_mask=1): it would
# fill the log at millions of executions.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The programs' instrument roots live in memory where there is such a place:
# their syncs then cost nothing, and the disk is spared millions of files.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
ticks=$(getconf CLK_TCK)
# Processor time of a process and of the children it waited for, in seconds.
cpu_seconds() {
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); print int(($12 + $13 + $14 + $15) / t) }' "/proc/$1/stat" 2>/dev/null || echo 0
}
# Own time of a process started at the clock's START nanoseconds: the clock
# less its main thread's wait for a processor (schedstat's second field; the
# whole clock where the kernel keeps no such count).
own_seconds() {
  local waited
  waited=$(awk '{ print $2 }' "/proc/$1/task/$1/schedstat" 2>/dev/null || echo 0)
  echo $(( ($(date +%s%N) - $2 - ${waited:-0}) / 1000000000 ))
}

# Crash, leak, timeout and out-of-memory inputs; a slow input under the
# timeout is not a finding.
findings() { find "$1" -maxdepth 1 -type f ! -name 'slow-unit-*' | wc -l; }

campaign() {
  local t=$1 work=$dir/campaign/$1 crashes=fuzz/crashes/$1
  mkdir -p "$work" "$crashes" fuzz/corpus/$t
  local before startns pid now own=0 cpu=0
  before=$(findings "$crashes")
  startns=$(date +%s%N)
  # The clock limit is only a backstop; the own-time watch below ends the run
  # with an interrupt, after which libFuzzer prints its final stats.
  $dir/fuzz/fuzz_$t -runs="$runs" -max_total_time=$((seconds * 50)) -print_final_stats=1 -close_fd_mask=1 -detect_leaks=0 \
    -timeout=60 -report_slow_units=60 -artifact_prefix="$crashes/" "$work" fuzz/corpus/$t >"$work.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(own_seconds "$pid" "$startns")
    [ "$now" -gt "$own" ] && own=$now
    now=$(cpu_seconds "$pid")
    [ "$now" -gt "$cpu" ] && cpu=$now
    [ "$own" -ge "$seconds" ] && kill -INT "$pid" 2>/dev/null
    sleep 2
  done
  wait "$pid" || true
  local clock execs found
  clock=$(( ($(date +%s%N) - startns) / 1000000000 ))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$' | tail -1)
  found=$(( $(findings "$crashes") - before ))
  printf "$row" "$t" "${execs:-?}" "$own" "$cpu" "$clock" "$(( ${execs:-0} / (own > 0 ? own : 1) ))" "$found"
}

# Lane k takes every J-th target from the k-th on.
lane() {
  local k=$1 i
  for ((i = k; i < ${#targets[@]}; i += jobs)); do campaign "${targets[$i]}"; done
}

row='%-22s %12s %8s %8s %8s %10s %8s\n'
printf "$row" target executions "own s" "cpu s" "clock s" "exec/own s" crashes
for ((k = 0; k < jobs; k++)); do lane "$k" & done
wait
