#!/usr/bin/env bash
# Builds the application and measures it beside tint2 and polybar on a private X display:
# start-up time, CPU, context switches and wake-ups while idle, while the pointer moves elsewhere
# and while it rests on the program's window, and memory. Prints one table.
# Usage: benchmarks/Nuvek/app_benchmark.sh [--seconds N] [--json FILE] [--music] [--only-nuvek]
# (--music: an MPRIS player plays during the run, so the closed notch shows music.)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
"$here/scripts/bootstrap.sh"
build="${NUVEK_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target nuvek nuvek-media-adapter nuvek-browser-host -j"$(nproc)"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 +extension XTEST" \
  bash -c 'openbox --sm-disable >/dev/null 2>&1 & sleep 1; exec /usr/bin/python3 "$0" --nuvek "$1" "${@:2}"' \
  "$here/benchmarks/Nuvek/app_benchmark.py" "$build/src/Nuvek/nuvek" "$@"
