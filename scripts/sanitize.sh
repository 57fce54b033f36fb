#!/usr/bin/env bash
# Builds the core, engine and window tests with sanitizers and runs them:
#   address,undefined   the core libraries', the copy engine's and the runtime window's tests
#   thread              the copy engine's and the run's tests (two threads meet there)
# Usage: scripts/sanitize.sh [asan|tsan]...   (default: both)
# SANITIZE_JOBS sets the build's parallel jobs (default: ninja's own choice).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every name must be a test of this tree: a suite that was renamed or removed
# fails the run instead of silently leaving it.
ASAN_TARGETS=(common_test runtime_core_test copy_engine_test job_log_test totals_and_flags_test run_launch_test
  run_controller_test starter_core_test admin_core_test runtime_window_test common_window_test)
TSAN_TARGETS=(copy_engine_test run_controller_test run_launch_test)

build_and_run() {
  local dir=$1 sanitize=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_WERROR=ON \
    -DHALVORA_SANITIZE="$sanitize" -DHALVORA_BUILD_BENCH=OFF >/dev/null
  local missing=() t targets
  targets=$(ninja -C "$dir" -t targets all)
  for t in "$@"; do
    grep -q "^$t:" <<<"$targets" || missing+=("$t")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== $sanitize: no such test in this tree: ${missing[*]}" >&2
    return 1
  fi
  local jobs=()
  [ -n "${SANITIZE_JOBS:-}" ] && jobs=(-j "$SANITIZE_JOBS")
  cmake --build "$dir" "${jobs[@]}" --target "$@"
  local failed=0
  for t in "$@"; do
    echo "== $sanitize: $t"
    "${RUNNER[@]}" "$dir/tests-bin/$t" --gtest_brief=1 || failed=1
  done
  return $failed
}

modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(asan tsan)
status=0
for m in "${modes[@]}"; do
  case $m in
    asan)
      # The buffer tests ask for impossible sizes on purpose and expect a refusal.
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      # What the system's font and graphics libraries keep for the process's
      # life is not ours to free.
      export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
      RUNNER=(env HALVORA_NONINTERACTIVE=1 QT_QPA_PLATFORM=offscreen)
      build_and_run build-asan address,undefined "${ASAN_TARGETS[@]}" || status=1 ;;
    tsan)
      export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp
      # ThreadSanitizer of g++ 12 cannot map its shadow memory under the
      # address randomisation of newer kernels; run without it.
      RUNNER=(setarch "$(uname -m)" -R env HALVORA_NONINTERACTIVE=1)
      build_and_run build-tsan thread "${TSAN_TARGETS[@]}" || status=1 ;;
    *) echo "unknown mode $m (asan or tsan)" >&2; exit 2 ;;
  esac
done
exit $status
