#!/usr/bin/env bash
# Builds the tests with AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer
# in a build folder of its own and runs them as scripts/test.sh does. Undefined behaviour aborts
# the test (no recovery), so any report fails it. Third-party libraries' own leaks are
# suppressed in scripts/sanitize.supp. Slow: not part of CI.
# Usage: scripts/sanitize.sh [extra ctest arguments]
# Environment: NUVEK_SANITIZE_BUILD_DIR (default build-sanitize), CXX to pick the compiler,
# NUVEK_UNITY_BUILD (default ON: each target compiled as one translation unit; OFF for a folder
# rebuilt often after small changes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" sanitize

build="${NUVEK_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DNUVEK_BUILD_BENCHMARKS=OFF -DNUVEK_UNITY_BUILD="${NUVEK_UNITY_BUILD:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"

# Leaks are reported when a test exits; a report makes the test fail.
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 +extension XTEST" \
  bash "$here/scripts/test-inner.sh" "$build" "$@"
