#!/usr/bin/env bash
# Builds the Debian package in one command: installs what is missing, builds,
# packs build/package/halvora_<version>_<arch>.deb with CPack, and checks it
# with lintian (an error fails the script; the notes lintian prints are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
rm -f build/package/halvora_*.deb
cpack -G DEB --config build/CPackConfig.cmake -B build/package
deb=$(find build/package -maxdepth 1 -name 'halvora_*.deb' -print -quit)
lintian --display-info --fail-on error "$deb"
echo "Package: $deb"
