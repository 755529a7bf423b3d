#!/usr/bin/env bash
# Builds and starts the application.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh"
build="${NUVEK_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ -x "$build/src/Nuvek/nuvek" ]; then
  exec "$build/src/Nuvek/nuvek" "$@"
fi
echo "Nuvek's modules are built; the application itself does not exist yet."
