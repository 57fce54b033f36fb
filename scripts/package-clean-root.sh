#!/usr/bin/env bash
# By hand, as root, with the Debian archive in reach: the package's life on a
# clean Debian 12 system. Makes a minimal Debian 12 root with mmdebstrap
# (installed when missing), then runs tests/package/system_test.sh on it:
# install with apt (the dependencies come from the archive), a backup by a
# normal user, an unattended upgrade to a rebuilt higher version with changed
# texts, the move of an edited 1.5 settings block, and purges. The root is
# used through an overlay and removed at the end. Takes several minutes, most
# of them downloading, so CI leaves it out (package_install_test runs the
# same steps on this machine's own system).
# Usage: scripts/package-clean-root.sh [PACKAGE.deb]   (default: scripts/package.sh builds one)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package-clean-root: run as root (mounts, chroot, dpkg)" >&2
  exit 2
fi
if ! command -v mmdebstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends mmdebstrap
fi

deb=${1:-}
if [ -z "$deb" ]; then
  bash scripts/package.sh
  deb=$(find build/package -maxdepth 1 -name 'halvora_*.deb' -print -quit)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/halvora-clean-root.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "package-clean-root: making a Debian 12 root in $work/root"
mmdebstrap --variant=minbase bookworm "$work/root"
bash tests/package/system_test.sh "$deb" "$work/root"
