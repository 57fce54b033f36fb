#!/usr/bin/env bash
# Builds the parser fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a given time.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Targets: ini script_line command_line filter (all by default). At most
# FUZZ_JOBS targets run at once (default 2), each at the lowest priority.
# Each target starts from its seed corpus in fuzz/corpus/<target> (copied, so
# the tree stays as it is); findings go to build-fuzz/findings/<target>/ and
# each run's output to build-fuzz/logs/<target>.log.
set -euo pipefail

cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then TARGETS=(ini script_line command_line filter); fi
JOBS="${FUZZ_JOBS:-2}"
BUILD=build-fuzz

scripts/setup.sh --fuzz
CLANGXX="$(command -v clang++-14 || command -v clang++)"
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$CLANGXX" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DHALVORA_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DHALVORA_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$BUILD" -j"$JOBS" --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

run_one() {
  local target="$1"
  local corpus="$BUILD/corpus/$target" findings="$BUILD/findings/$target"
  mkdir -p "$corpus" "$findings" "$BUILD/logs"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  if nice -n 19 "$BUILD/fuzz-bin/fuzz_$target" "$corpus" -max_total_time="$SECONDS_PER_TARGET" \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$BUILD/logs/$target.log" 2>&1; then
    echo "fuzz_$target: no finding in ${SECONDS_PER_TARGET} s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$target.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz_$target: FINDING, see $BUILD/logs/$target.log and $findings/"
    return 1
  fi
}

status=0
running=0
for target in "${TARGETS[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
