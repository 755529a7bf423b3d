#!/usr/bin/env bash
# Runs a test on an X display, window manager and session bus of its own, so the keys it sends,
# the focus it needs and the clipboard it changes are not shared with tests running alongside.
# The accessibility bus starts on demand through the session bus (at-spi2-core).
# Usage: private-session.sh program [arguments]
set -euo pipefail
command -v Xvfb >/dev/null || { echo "private-session: needs Xvfb (scripts/bootstrap.sh)" >&2; exit 1; }

scratch=$(mktemp -d)
cleanup() {
  for pid in ${wm_pid:-} ${bus_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp +extension XTEST +extension RECORD \
  3>"$scratch/display" >/dev/null 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  grep -q . "$scratch/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$scratch/display")"

{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
# Windows mapped before the window manager runs would never be activated.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

"$@"
