#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: a GCC Release build with the
# unit tests, the script side, the desktop platform's tests and the end-to-end tests under
# Xvfb; then a clang build under AddressSanitizer and UndefinedBehaviorSanitizer that runs the
# unit tests again, replays each fuzz target's seed corpus and fuzzes each target briefly.
# Warnings are errors in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Seconds of fuzzing per target in the smoke run; two targets run at a time.
fuzz_seconds=${PENDRA_FUZZ_SECONDS:-20}

# Release is what ships; the tests assert nothing that an optimised build compiles away.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENDRA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# One sanitizer build serves the unit tests and the fuzz targets. Its own folder: a build
# folder cannot change compiler.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CC=clang-14 CXX=clang++-14 cmake -S . -B build-sanitize-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPENDRA_SANITIZE=ON -DPENDRA_FUZZ=ON -DPENDRA_WERROR=ON \
  -DPENDRA_BENCHMARKS=OFF -DPENDRA_DESKTOP=OFF
cmake --build build-sanitize-clang -j "$jobs"
ctest --test-dir build-sanitize-clang --output-on-failure -j "$jobs"

# The smoke run mutates a copy of each seed corpus; findings land in build-sanitize-clang/fuzz/findings.
fuzz_dir=build-sanitize-clang/fuzz
rm -rf "$fuzz_dir/work" "$fuzz_dir/findings"
mkdir -p "$fuzz_dir/findings"
fuzz_one() {
  local name=$1
  local flags=()
  # RE2 grows its match caches as inputs reach new states; libFuzzer would take each growth
  # for a possible leak and scan the heap, ten times slower. Leaks are still checked at exit.
  [ "$name" = allow_list ] && flags+=(-detect_leaks=0)
  mkdir -p "$fuzz_dir/work/$name"
  if "$fuzz_dir/fuzz_$name" "${flags[@]}" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix="$fuzz_dir/findings/$name-" "$fuzz_dir/work/$name" "fuzz/corpus/$name" \
      > "$fuzz_dir/$name.log" 2>&1; then
    echo "fuzz_$name: $(grep -m1 'stat::number_of_executed_units' "$fuzz_dir/$name.log" | awk '{print $2}') runs, no finding"
  else
    echo "fuzz_$name: FAILED"
    tail -n 40 "$fuzz_dir/$name.log"
    return 1
  fi
}
status=0
targets=(fuzz/corpus/*/)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    fuzz_one "$(basename "$target")" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
exit "$status"
