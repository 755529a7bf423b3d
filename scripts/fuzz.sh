#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of its own, and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]   (targets: see fuzz/CMakeLists.txt)
# Environment: NUVEK_FUZZ_BUILD_DIR (default build-fuzz), NUVEK_FUZZ_JOBS (targets run at once,
# default half the cores, at most 4), NUVEK_UNITY_BUILD (default ON: each target compiled as one
# translation unit).
# The checked-in seeds (fuzz/corpus/<target>/) and reproducers (fuzz/regressions/<target>/) are
# read, never written: new inputs go to <build>/corpus/<target>/, crashes to
# <build>/crashes/<target>/, each run's output to <build>/logs/<target>.log. A target's own
# libFuzzer options, one a line, are read from fuzz/<target>.options. A crash, leak, timeout or
# out-of-memory found fails the script (save its reproducer in fuzz/regressions/<target>/ once it
# is fixed); inputs libFuzzer only found slow (its slow-unit-* files) are counted apart.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" fuzz

seconds="${1:-60}"
[ $# -gt 0 ] && shift
build="${NUVEK_FUZZ_BUILD_DIR:-$here/build-fuzz}"
cores=$(nproc)
jobs="${NUVEK_FUZZ_JOBS:-$(( cores / 2 > 4 ? 4 : (cores / 2 > 0 ? cores / 2 : 1) ))}"

# clang 14 cannot emit UBSan's "function" check together with coverage instrumentation in
# coroutines ("Cannot represent a difference across sections"), so that one check is left out.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DNUVEK_FUZZ=ON \
  -DNUVEK_BUILD_TESTS=OFF -DNUVEK_BUILD_BENCHMARKS=OFF -DNUVEK_UNITY_BUILD="${NUVEK_UNITY_BUILD:-ON}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The ones this build defines (fuzz/CMakeLists.txt lists them as it defines them).
  mapfile -t targets < <(sed -n 's/^NUVEK_FUZZ_TARGETS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n')
fi
cmake --build "$build" -j"$cores" --target "${targets[@]/#/Fuzz}"

export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The defaults and store targets write files for every input; in memory their syncs cost nothing,
# which makes those targets several times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run() {
  local name=$1
  rm -rf "$build/crashes/$name" "$build/logs/$name.status"
  mkdir -p "$build/corpus/$name" "$build/crashes/$name" "$build/logs"
  local inputs=("$build/corpus/$name" "$here/fuzz/corpus/$name")
  [ -d "$here/fuzz/regressions/$name" ] && inputs+=("$here/fuzz/regressions/$name")
  local options=()
  [ -f "$here/fuzz/$name.options" ] && mapfile -t options < <(grep -v -e '^#' -e '^$' "$here/fuzz/$name.options")
  local status=0
  "$build/fuzz/Fuzz$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix="$build/crashes/$name/" "${inputs[@]}" >"$build/logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$name.status"
}

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  status=$(cat "$build/logs/$name.status" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  crashes=$(find "$build/crashes/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  slow=$(find "$build/crashes/$name" -type f -name 'slow-unit-*' | wc -l)
  printf '%-14s executions %-10s %-22s crashes %s slow %s\n' "$name" "${execs:-?}" "${cov:-cov: ? ft: ?}" \
    "$crashes" "$slow"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "  see $log and $build/crashes/$name/"
  fi
done
exit $failed
