#!/usr/bin/env bash
# Installs the Debian packages Halvora needs.
#   setup.sh          everything: the build, the tests, the benchmarks and the
#                     Debian package (scripts/test.sh, scripts/package.sh, CI)
#   setup.sh --base   only what building and running the programs needs
#                     (scripts/demo.sh): no file server, no test or packaging tools
#   setup.sh --fuzz   everything, and clang with its fuzzer runtime (scripts/fuzz.sh)
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

# Building the programs and running them (the runtime reaches office shares
# through libsmbclient; the help pages open with xdg-open; the pictures and
# windows are drawn with the DejaVu fonts).
BASE_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsmbclient-dev
  xdg-utils fonts-dejavu-core
)
# The tests (a Samba server on a private loopback, a FUSE SMB client, an X
# server for the modal boxes, mounts), the benchmarks, the Debian package and
# its checks, and the style check.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  rsync xvfb xdotool x11-utils openbox util-linux mount e2fsprogs hostname
  qt6-svg-dev dpkg-dev lintian desktop-file-utils appstream man-db devscripts
  samba smbclient smbnetfs strace
  python3-gi gir1.2-glib-2.0
  clang-format
)

PACKAGES=("${BASE_PACKAGES[@]}")
case "${1:-}" in
  --base) ;;
  --fuzz) PACKAGES+=("${TEST_PACKAGES[@]}" clang libclang-rt-dev) ;;
  "") PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "setup: unknown option $1 (--base or --fuzz)" >&2; exit 2 ;;
esac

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
