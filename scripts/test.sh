#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; meanwhile the core,
# engine and window tests are built and run again under sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# One style over the whole tree: a file clang-format would change fails the run.
bash scripts/format-check.sh
bash scripts/build.sh -DHALVORA_WERROR=ON

# Most of the tests wait on processes, files and timers rather than compute,
# so the sanitizer builds (AddressSanitizer + UBSan, then ThreadSanitizer) go
# on beside them, at a lower priority so the tests keep their pace.
sanitize_log=build/sanitize.log
nice -n 10 bash scripts/sanitize.sh >"$sanitize_log" 2>&1 &
sanitizer=$!

status=0
(cd build && ctest --output-on-failure --timeout 300 -j2) || status=1
sanitize_status=0
wait "$sanitizer" || sanitize_status=$?
echo "== sanitizer builds and tests ($sanitize_log)"
cat "$sanitize_log"
if [ "$sanitize_status" -ne 0 ]; then
  echo "== the sanitizer run failed" >&2
  status=1
fi
exit $status
