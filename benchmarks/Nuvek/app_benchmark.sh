#!/usr/bin/env bash
# Builds the application and measures it beside tint2, polybar and a bare Qt window, plain and
# with the notch panel's frame (BareQtWindow.cpp), on a private X display with a window manager and an unlocked Secret Service:
# start-up time, then, once the launch work is over, wake-ups, context switches, CPU and the
# threads started or ended while idle, while the pointer moves elsewhere, with music playing and
# with a work session running (closed and expanded on the timer page), and memory with the other
# Qt processes running at the read. Every program keeps one home across its launches. Several
# rounds in alternating order; prints one table of medians and ranges, and its conditions.
# Usage: benchmarks/Nuvek/app_benchmark.sh [--rounds N] [--seconds N] [--json FILE]
#        [--states music,session] [--only-nuvek] [--threads] [--homes DIR] [--scan-ms N]
#        [--network-manager]
# NUVEK_BUILD_DIR names the build (default build/); NUVEK_BENCH_NO_BUILD=1 measures it as it is.
# Runs on its own from any checkout: it installs what it needs (scripts/bootstrap.sh), builds the
# four programs, and starts its own X server, window manager, session bus and keyring. The
# default (5 rounds of 20 s per state) takes a little over half an hour; keep the machine quiet
# meanwhile, the table prints the load average beside each state. Example:
#   benchmarks/Nuvek/app_benchmark.sh --rounds 5 --threads --json /tmp/app.json
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="${NUVEK_BUILD_DIR:-$here/build}"
if [ -z "${NUVEK_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/bootstrap.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVEK_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target nuvek nuvek-media-adapter nuvek-browser-host BareQtWindow -j"$(nproc)"
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 +extension XTEST" bash -c '
  export XDG_RUNTIME_DIR=$(mktemp -d) HOME=$(mktemp -d)
  trap "kill \$wm \$keyring 2>/dev/null; rm -rf \"\$XDG_RUNTIME_DIR\" \"\$HOME\"" EXIT
  openbox --sm-disable >/dev/null 2>&1 & wm=$!
  # As the tests have it: a login keyring created and unlocked on this bus, never prompting.
  eval "$(printf bench-password | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  for _ in $(seq 50); do
    keyring=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk "{print \$2}")
    [ -n "$keyring" ] && break
    sleep 0.1
  done
  [ -n "$keyring" ] || echo "app_benchmark: the Secret Service did not start" >&2
  sleep 1
  /usr/bin/python3 "$0" --nuvek "$1" --bare "$2" "${@:3}"' \
  "$here/benchmarks/Nuvek/app_benchmark.py" "$build/src/Nuvek/nuvek" "$build/benchmarks/Nuvek/BareQtWindow" "$@"
