#!/usr/bin/env bash
# Sets everything up and runs all tests with the preset given as $1 (default release);
# `web` runs the web build in headless Chromium (tests/web/).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh "$preset"
jobs="$(nproc)"
if [ "$preset" = asan ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # GCC 12's LeakSanitizer follows glibc's dynamic TLS through its own __tls_get_addr
  # hook, which crashes its end-of-process check with Debian 12's later glibc updates
  # (2.36-9+deb12u15); the check then goes by the threads' static TLS and stacks. Its
  # suppressions stay off stderr, which the tests count lines of.
  export LSAN_OPTIONS="intercept_tls_get_addr=0:suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
fi
if [ "$preset" = tsan ]; then
  # The first race fails its test; the programs the tests run inherit the options.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
fi
if [ "$preset" = web ]; then
  exec node --test --test-reporter=spec tests/web/
fi
log="build/$preset/ctest-output.log"
if ctest --preset "$preset" -j"$jobs" --timeout 600 --output-log "$log"; then exit 0; fi
# LeakSanitizer's stop-the-world tracer now and then crashes at a process's exit on a busy
# machine ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error"),
# after the test itself has passed. Only then are the failed tests run once more; any
# other failure stands.
if [ "$preset" = asan ] && grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
  echo "test: LeakSanitizer's tracer crashed at an exit; running the failed tests once more"
  exec ctest --preset "$preset" --rerun-failed --timeout 600
fi
exit 1
