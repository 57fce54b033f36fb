#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test
# (then the core and engine tests again under sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# One style over the whole tree: a file clang-format would change fails the run.
bash scripts/format-check.sh
bash scripts/build.sh -DHALVORA_WERROR=ON
(cd build && ctest --output-on-failure --timeout 300 -j2)
# The core and engine tests once more under AddressSanitizer + UBSan and
# under ThreadSanitizer.
bash scripts/sanitize.sh
