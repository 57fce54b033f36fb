#!/usr/bin/env bash
# Builds and runs the copy engine benchmark against cp -r and rsync -a.
# Arguments go to the benchmark, e.g. --quick, --files 5000, --repeat 5,
# --dir /mnt/disk (where the temporary trees are made; default $TMPDIR or /tmp).
# With --share first, whole halvora runs onto a real SMB share (Samba in a
# private network namespace, smbnetfs) against cp -r and rsync -rt instead;
# it needs root. Its arguments: --files N, --big MiB, --repeat N, --strace, --quick,
# --compare PROGRAM, --overlap, --delay-ms N.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "${1:-}" = "--share" ]; then
  shift
  cmake --build build --target share_bench
  exec build/bench/share_bench "$@"
fi
cmake --build build --target copy_bench
exec build/bench/copy_bench "$@"
