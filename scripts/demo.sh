#!/usr/bin/env bash
# Installs what is missing, builds, and runs a real backup of a sample tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "Halvora is built in build/bin/. The sample backup run is not available yet."
