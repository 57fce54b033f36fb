#!/usr/bin/env bash
# The package's life on a system, as an office lives it: install, a backup
# by a normal user (first with the delivered settings, then with the totals
# on a folder the user can write), an unattended upgrade to a higher version
# with changed texts, the move of an edited 1.5 settings block, and purges
# that leave nothing behind.
#
# Usage: system_test.sh PACKAGE.deb [ROOT]
#   Without ROOT the system is this machine's own root; with ROOT a Debian
#   root folder (scripts/package-system-test.sh --clean-root makes a clean one). Either is
#   seen through an overlay on a memory file system in a private mount
#   namespace, so nothing reaches the real one; everything is gone at the end.
# Needs root (mounts, chroot, dpkg). The 1.5 and the higher version are made
# from PACKAGE.deb with dpkg-deb.
set -euo pipefail

deb=$(realpath "$1")
root=$(realpath "${2:-/}")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/halvora-system-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)

# --- the other versions ---------------------------------------------------------
# Rebuilds an unpacked package folder with fresh checksums.
repack() {
  local folder=$1 out=$2
  (cd "$folder" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z |
    xargs -0 md5sum) >"$folder/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zgzip -z1 -b "$folder" "$out" >/dev/null
}

# 1.5: Language.ini, texts and settings block, was the configuration file;
# there was no site settings file and no maintainer script.
old="$work/old"
dpkg-deb -R "$deb" "$old"
sed -i "s/^Version: .*/Version: 1.5/" "$old/DEBIAN/control"
rm -rf "$old/etc" "$old/opt/halvora/settings.ini"
rm -f "$old/DEBIAN/preinst" "$old/DEBIAN/postinst" "$old/DEBIAN/postrm"
echo "/opt/halvora/Language.ini" >"$old/DEBIAN/conffiles"
repack "$old" "$work/halvora_1.5_$arch.deb"

# The next version: a text changed and a key added, settings unchanged.
next="$work/next"
dpkg-deb -R "$deb" "$next"
sed -i "s/^Version: .*/Version: $version.1/" "$next/DEBIAN/control"
sed -i -e 's/^LOG_MSG_1_A=.*/LOG_MSG_1_A=Workstation (new text):\r/' \
  -e 's/^\[LOGING\]\r$/[LOGING]\r\nADDED_IN_NEXT=A key of the next version\r/' \
  "$next/opt/halvora/Language.ini"
repack "$next" "$work/halvora_$version.1_$arch.deb"
cp "$deb" "$work/"
chmod -R a+rX "$work"

# --- the system -----------------------------------------------------------------
mkdir "$work/layers"
unshare --mount --propagation private bash -euo pipefail -c '
  work=$1 root=$2 here=$3 version=$4 arch=$5
  layers=$work/layers
  mount -t tmpfs -o mode=0755 halvora-test "$layers"
  mkdir "$layers/upper" "$layers/work" "$layers/merged"
  mount -t overlay overlay \
    -o "lowerdir=$root,upperdir=$layers/upper,workdir=$layers/work" "$layers/merged"
  system=$layers/merged
  mount --rbind /dev "$system/dev"
  mount -t proc proc "$system/proc"
  mount -t tmpfs tmpfs "$system/tmp"
  [ -f /etc/resolv.conf ] && cp /etc/resolv.conf "$system/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$system/tmp/packages"
  cp "$work"/*.deb "$here/system_scenario.sh" "$system/tmp/packages/"
  chmod -R a+rX "$system/tmp/packages"
  status=0
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    chroot "$system" bash /tmp/packages/system_scenario.sh /tmp/packages "$version" "$arch" ||
    status=$?
  # What the purges left: every file or folder the package or its programs
  # made would show in the upper layer under its name.
  umount "$system/tmp" "$system/proc"
  umount -R "$system/dev"
  left=$(cd "$layers/upper" && find . -iname "*halvora*" ! -path "./home/*" | sort)
  if [ -n "$left" ]; then
    echo "FAIL: left behind after the purge:"
    echo "$left"
    status=1
  else
    echo "PASS: nothing named halvora left behind after the purge"
  fi
  exit $status
' halvora-system-test "$work" "$root" "$here" "$version" "$arch"
