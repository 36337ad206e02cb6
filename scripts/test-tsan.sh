#!/usr/bin/env bash
# Runs the tests whose code shares state between threads (the PC link's
# receivers and dispatch, the sensor link and power meter, the DTF worker)
# under ThreadSanitizer against the booted analyzer. Not part of CI: a person
# runs it after touching thread code. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/ccache.sh
unset DISPLAY
dir=build-tsan
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $MOONFISH_LAUNCHER -DMOONFISH_SANITIZE_THREAD=ON
fi
cmake --build "$dir" --target root test_remote_scenario test_power test_power_scenario test_dtf_calc test_settings
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cd "$dir"
ctest --output-on-failure -j"$(nproc)" -R '^(PcLink|SerialServices|SensorLink|PowerMeter|PowerScenario|Dtf|DtfSweep|DtfScreen|FactoryReset)\.'
