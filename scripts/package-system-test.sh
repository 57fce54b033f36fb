#!/usr/bin/env bash
# By hand, as root: the package's life on a system (tests/package/system_test.sh):
# install with apt, a backup by a normal user with the delivered settings and
# with the totals on a folder the user can write, an unattended upgrade to a
# rebuilt higher version with changed texts and a new key, the move of an
# edited 1.5 settings block, and purges that leave nothing. The system is
# seen through an overlay and nothing reaches it.
#   scripts/package-system-test.sh [PACKAGE.deb]
#       on this machine's own system (a few minutes, no download)
#   scripts/package-system-test.sh --clean-root [PACKAGE.deb]
#       on a clean Debian 12 root made by mmdebstrap (installed when missing);
#       needs the Debian archive, takes about a quarter of an hour
# Without PACKAGE.deb, scripts/package.sh builds one. CI leaves both out for
# their time; `HALVORA_PACKAGE_SYSTEM_TEST=1 ctest -R package_install_test`
# runs the first within the package test.
set -euo pipefail
cd "$(dirname "$0")/.."

clean_root=false
if [ "${1:-}" = "--clean-root" ]; then
  clean_root=true
  shift
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "package-system-test: run as root (mounts, chroot, dpkg)" >&2
  exit 2
fi

deb=${1:-}
if [ -z "$deb" ]; then
  bash scripts/package.sh
  deb=$(find build/package -maxdepth 1 -name 'halvora_*.deb' -print -quit)
fi

if ! $clean_root; then
  exec bash tests/package/system_test.sh "$deb"
fi

if ! command -v mmdebstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends mmdebstrap
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/halvora-clean-root.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "package-system-test: making a Debian 12 root in $work/root"
mmdebstrap --variant=minbase bookworm "$work/root"
bash tests/package/system_test.sh "$deb" "$work/root"
