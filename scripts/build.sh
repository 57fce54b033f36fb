#!/usr/bin/env bash
# Configures and builds Halvora into build/ (programs and data in build/bin/).
# Arguments go to the configure step, e.g. -DHALVORA_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build
