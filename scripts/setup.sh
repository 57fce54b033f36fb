#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmark and the
# Debian package (scripts/package.sh) need.
# Idempotent: when everything is present it only checks and returns.
# With --fuzz it also installs clang and its fuzzer runtime (scripts/fuzz.sh).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsmbclient-dev
  libgtest-dev libgmock-dev
  rsync xvfb xdotool x11-utils openbox util-linux mount e2fsprogs hostname xdg-utils
  fonts-dejavu-core
  qt6-svg-dev dpkg-dev lintian desktop-file-utils appstream man-db mount
  samba smbnetfs strace
  clang-format
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
