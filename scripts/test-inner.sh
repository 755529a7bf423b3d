#!/usr/bin/env bash
# Runs inside the private D-Bus session and X display that scripts/test.sh made.
set -uo pipefail
build="$1"; shift

scratch=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Tests never touch the real user's files.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# An EWMH window manager, so stacking, sticky state, focus and the active window behave as on a desktop.
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
fi

# An unlocked Secret Service on the private bus: the password on standard input creates and
# unlocks the login keyring in the temporary HOME, so no prompt is ever needed. The daemon's
# pid is asked from this bus (other test runs of the same user have daemons of their own).
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  for _ in $(seq 50); do
    keyring_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
      | awk '{print $2}')
    [ -n "$keyring_pid" ] && break
    sleep 0.1
  done
  [ -n "${keyring_pid:-}" ] || echo "test-inner: the Secret Service did not start" >&2
fi

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
