#!/usr/bin/env bash
# What a clean build costs: clones a revision into a temporary folder, configures it as CI does
# (scripts/test.sh with CI=true: Ninja, RelWithDebInfo, warnings as errors, unity builds, test
# programs without debug information, no compiler launcher such as ccache) and builds
# everything under /usr/bin/time. Prints the CPU time (user + system), the wall time, the build
# folder's size and the program's size (as built and stripped).
# Usage: scripts/build-cost.sh [options] [revision ...]   (default: HEAD)
#   --cores LIST   run on these cores only (taskset -c LIST, e.g. 0,1); jobs = their number
#   --ci           afterwards run all of .ci/run in the clone (build and tests) and time it too
#   --repo PATH    the repository to clone (default: the one this script is in)
#   --keep         keep the temporary folders (their paths are printed)
# Several revisions are measured one after the other, each in a clone of its own, so figures
# taken in one sitting compare. Keep the configure line in step with scripts/test.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

cores="" ci=0 keep=0 repo="$here" revisions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --ci) ci=1; shift ;;
    --repo) repo=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "build-cost: unknown option $1" >&2; exit 2 ;;
    *) revisions+=("$1"); shift ;;
  esac
done
[ ${#revisions[@]} -gt 0 ] || revisions=(HEAD)

pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
jobs=$("${pin[@]}" nproc)
# The figures are the compiler's own work: no cache in front of it.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_DIR

seconds() { awk -v s="$1" 'BEGIN { printf "%d min %02d s", s / 60, s % 60 }'; }
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }

measure() {
  local revision=$1
  local commit
  commit=$(git -C "$repo" rev-parse --short "$revision^{commit}")
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvek-build-cost.XXXXXX")
  local src="$scratch/nuvek" build="$scratch/nuvek/build"
  git clone --quiet --no-checkout "$repo" "$src"
  git -C "$src" checkout --quiet --detach "$commit"

  "${pin[@]}" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNUVEK_WARNINGS_AS_ERRORS=ON -DNUVEK_UNITY_BUILD=ON \
    -DNUVEK_TEST_LINK_OPTIONS=-Wl,--strip-debug -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
  local times="$scratch/time.txt"
  "${pin[@]}" /usr/bin/time -f '%U %S %e' -o "$times" \
    cmake --build "$build" -j"$jobs" >"$scratch/build.log" 2>&1 \
    || { echo "build-cost: the build of $commit failed, see $scratch/build.log" >&2; keep=1; return 1; }
  local user sys wall
  read -r user sys wall <"$times"
  local program="$build/src/Nuvek/nuvek"
  local size stripped
  size=$(stat -c %s "$program")
  strip -o "$scratch/nuvek.stripped" "$program"
  stripped=$(stat -c %s "$scratch/nuvek.stripped")
  rm -f "$scratch/nuvek.stripped"

  echo "revision $commit, $jobs jobs${cores:+ on cores $cores}, $(ninja -C "$build" -t commands | wc -l) build steps"
  echo "  CPU time (user + sys)  $(seconds "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")  (user $(seconds "$user"), sys $(seconds "$sys"))"
  echo "  wall time              $(seconds "$wall")"
  echo "  build folder           $(megabytes "$(du -sb "$build" | cut -f1)")"
  echo "  program                $(megabytes "$size") ($(megabytes "$stripped") stripped)"

  if [ "$ci" = 1 ]; then
    # .ci/run builds (nothing is left to do in the same folder, so build it from scratch) and
    # runs every test.
    rm -rf "$build"
    local status=0
    (cd "$src" && CI=true "${pin[@]}" /usr/bin/time -f '%U %S %e' -o "$times" .ci/run) \
      >"$scratch/ci.log" 2>&1 || status=$?
    read -r user sys wall <"$times"
    echo "  .ci/run                $(seconds "$wall") wall, CPU $(seconds "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"), exit status $status"
    [ "$status" -eq 0 ] || { echo "  see $scratch/ci.log"; keep=1; }
  fi

  if [ "$keep" = 1 ]; then
    echo "  kept in $scratch"
  else
    rm -rf "$scratch"
  fi
}

for revision in "${revisions[@]}"; do
  measure "$revision"
done
