#!/usr/bin/env bash
# Sets everything up and runs all tests with the preset given as $1 (default release).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh "$preset"
jobs="$(nproc)"
if [ "$preset" = asan ]; then
  # Leak checking is off: Mesa's software rasteriser unloads its driver at exit, and the
  # few blocks it keeps show up as leaks from an unknown module that no suppression can
  # name. Use-after-free, overflows and undefined behaviour still stop the test.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
ctest --preset "$preset" -j"$jobs" --timeout 600
