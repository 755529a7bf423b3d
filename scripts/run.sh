#!/usr/bin/env bash
# Builds the application (only the program: no tests, no benchmarks), registers its desktop
# entry for the current user so that the browser's sign-in redirect reaches it, then starts it.
# Usage: scripts/run.sh [arguments for nuvek, e.g. --settings About]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" run

build="${NUVEK_BUILD_DIR:-$here/build}"
# Neither tests nor benchmarks: their packages are the test command's (scripts/bootstrap.sh).
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUVEK_BUILD_TESTS=OFF -DNUVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target nuvek
program="$build/src/Nuvek/nuvek"

# A path as one quoted argument of a desktop entry's Exec: inside double quotes ", `, $ and \
# take a backslash; Exec is a string value, whose escaping doubles every backslash; and a
# literal % is written %%.
quote_exec() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s=${s//\\/\\\\}
  s=${s//%/%%}
  printf '"%s"' "$s"
}

# The user's copy of the desktop entry names this build's program; the entry declares the
# sign-in redirect scheme (when the build has a Google client identifier).
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data_home/applications"
entry="$applications/app.nuvek.Nuvek.desktop"
mkdir -p "$applications" "$data_home/icons/hicolor/scalable/apps"
quoted=$(quote_exec "$program")
while IFS= read -r line; do
  case "$line" in
    Exec=nuvek*) line="Exec=$quoted${line#Exec=nuvek}" ;;
  esac
  printf '%s\n' "$line"
done < "$build/resources/app.nuvek.Nuvek.desktop" > "$entry.new"
mv "$entry.new" "$entry"
cp "$here/resources/icons/app.nuvek.Nuvek.svg" "$data_home/icons/hicolor/scalable/apps/"
update-desktop-database "$applications" 2>/dev/null || true
schemes=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed -n 's/^x-scheme-handler\///p')
for scheme in $schemes; do
  xdg-mime default app.nuvek.Nuvek.desktop "x-scheme-handler/$scheme" \
    || echo "run: could not make Nuvek the handler of $scheme: links; sign-in redirects may not arrive" >&2
done

exec "$program" "$@"
