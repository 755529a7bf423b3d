#!/usr/bin/env bash
# Builds everything and runs every test, inside a private D-Bus session and a virtual X display.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" test

build="${NUVEK_BUILD_DIR:-$here/build}"
werror=OFF unity=OFF testlink=""
# CI builds from clean: each target as one translation unit, test programs linked without the
# libraries' debug information (docs/ARCHITECTURE.md, "Build cost").
[ "${CI:-}" = "true" ] && werror=ON unity=ON testlink="-Wl,--strip-debug"
unity="${NUVEK_UNITY_BUILD:-$unity}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUVEK_BUILD_TESTS=ON -DNUVEK_BUILD_BENCHMARKS=ON -DNUVEK_WARNINGS_AS_ERRORS=$werror -DNUVEK_UNITY_BUILD="$unity" \
  -DNUVEK_TEST_LINK_OPTIONS="$testlink" >/dev/null
cmake --build "$build" -j"$(nproc)"

# The inner script runs inside dbus-run-session and xvfb-run: it starts what the tests
# need on the private bus and display (a window manager, an unlocked keyring) and runs ctest.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 +extension XTEST" \
  bash "$here/scripts/test-inner.sh" "$build" "$@"
