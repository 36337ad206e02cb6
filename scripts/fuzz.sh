#!/usr/bin/env bash
# fuzz.sh [--runs N] [--time SECONDS] [TARGET...]: builds the fuzz programs
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz),
# then runs a campaign per target (all of fuzz/targets without names) until N
# executions or SECONDS have passed, whichever comes first, and prints a table
# of executions and findings. A crash input lands in fuzz/crashes/TARGET/:
# once its fault is fixed it stays there, and the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang
source scripts/ccache.sh
runs=10000000
seconds=3600
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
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

# Leaks of the long-lived analyzer state are not findings; memory errors are,
# and so is an input that takes over a minute (-timeout=60).
# The programs' own console output is dropped (-close_fd_mask=1): it would
# fill the log at millions of executions.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
printf '%-22s %12s %8s %10s %8s\n' target executions seconds "exec/s" crashes
for t in "${targets[@]}"; do
  work=$dir/campaign/$t
  crashes=fuzz/crashes/$t
  mkdir -p "$work" "$crashes" fuzz/corpus/$t
  before=$(ls "$crashes" | wc -l)
  start=$(date +%s)
  set +e
  $dir/fuzz/fuzz_$t -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 -timeout=60 \
    -artifact_prefix="$crashes/" "$work" fuzz/corpus/$t >"$work.log" 2>&1
  set -e
  end=$(date +%s)
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$' | tail -1)
  found=$(( $(ls "$crashes" | wc -l) - before ))
  elapsed=$(( end - start ))
  printf '%-22s %12s %8s %10s %8s\n' "$t" "${execs:-?}" "$elapsed" "$(( ${execs:-0} / (elapsed > 0 ? elapsed : 1) ))" "$found"
done
