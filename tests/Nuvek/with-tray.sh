#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a real system tray: tint2 showing only its
# tray, top right. Usage: with-tray.sh command [arguments]
set -uo pipefail
scratch=$(mktemp -d)
cleanup() {
  [ -n "${tray_pid:-}" ] && kill "$tray_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the file descriptor.
exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "with-tray: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
# A fresh server's first synthetic pointer move only places the pointer; later ones move it.
xdotool mousemove 1 1 >/dev/null 2>&1

cat > "$scratch/tint2rc" <<'RC'
panel_items = S
panel_position = top right horizontal
panel_size = 240 32
panel_margin = 0 0
panel_padding = 4 2 4
panel_background_id = 0
wm_menu = 0
panel_dock = 0
panel_layer = top
strut_policy = none
autohide = 0
systray_padding = 4 2 6
systray_background_id = 0
systray_sort = ascending
systray_icon_size = 22
systray_icon_asb = 100 0 0
RC
tint2 -c "$scratch/tint2rc" >"$scratch/tint2.log" 2>&1 &
tray_pid=$!
# The tray is there once tint2 owns the tray selection, which it reports.
for _ in $(seq 600); do
  grep -q "systray started" "$scratch/tint2.log" 2>/dev/null && break
  sleep 0.05
done

"$@"
status=$?
[ $status -ne 0 ] && sed 's/^/tint2: /' "$scratch/tint2.log" >&2
exit $status
