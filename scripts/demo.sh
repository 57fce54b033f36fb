#!/usr/bin/env bash
# Installs what building and running the programs needs, builds the runtime
# alone, and runs a real backup of a sample tree: a temp folder with a sample
# source tree, a program folder holding halvora, its Language.ini and a site
# settings.ini (totals and flags inside the temp folder), and a script with
# two jobs, one with a log and one that synchronises.
# Its own build folder (build-demo/) has no tests, benchmarks or package, so
# the test build in build/ keeps its own configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --base
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DHALVORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo --target halvora halvora-window halvora_data

demo=$(mktemp -d "${TMPDIR:-/tmp}/halvora-demo.XXXXXX")
program="$demo/program"
source="$demo/source"
backup="$demo/backup"
mkdir -p "$program"
cp build-demo/bin/halvora build-demo/bin/libhalvora-runtime-core.so build-demo/bin/halvora-window.so build-demo/bin/Language.ini "$program/"
cp -r build-demo/bin/HELP "$program/"

# The delivered texts as they are; the site's settings beside them, pointing
# into the demo folder (settings.ini wins over the block in Language.ini).
# The error list, if any, closes itself after 5 seconds.
printf '%s\r\n' \
  "[STARTER]" \
  "; -- SECURITY INFORMATION --" \
  "CLOSE_ERRORS_DIALOG=5" \
  "BACKUP_COUNTER=$demo/share/total.txt" \
  "BACKUP_FLAG_FILE=$demo/share/flags" \
  "BACKUP_FLAG_STOP=FALSE" \
  "BACKUP_FLAG_CREATE_ALL=FALSE" > "$program/settings.ini"

mkdir -p "$source/Documents/Letters" "$source/Documents/Reports/2024" "$source/Documents/Empty" \
         "$source/Photos/Holidays"
printf 'Dear Ann,\nthank you for the offer.\n' > "$source/Documents/Letters/ann.txt"
printf 'Dear Bob,\nsee you on Monday.\n' > "$source/Documents/Letters/bob.txt"
printf 'Q1: 1200\nQ2: 1350\n' > "$source/Documents/Reports/2024/sales.csv"
printf 'scratch\n' > "$source/Documents/Reports/notes.tmp"
head -c 3000000 /dev/urandom > "$source/Documents/Reports/2024/archive.bin"
for i in 1 2 3 4 5; do head -c 200000 /dev/urandom > "$source/Photos/Holidays/img$i.jpg"; done
# The synchronised backup already holds a photo that is gone at the source.
mkdir -p "$backup/Photos/Holidays"
printf 'deleted at the source\n' > "$backup/Photos/Holidays/old.jpg"

script="$demo/daily.script"
printf '%s\r\n' \
  "/S:$source/Documents /D:$backup/Documents /A:FALSE /L:$demo/logs/"'$COMPUTERNAME$'".log /FILES_SKIP:tmp" \
  "/S:$source/Photos /D:$backup/Photos /A:FALSE /SYNC" > "$script"

echo "Running: $program/halvora /BACKUP $script /DAY:ALL"
status=0
"$program/halvora" /BACKUP "$script" /DAY:ALL || status=$?

echo
echo "Source tree:  $source"
echo "Backup copy:  $backup"
find "$backup" -type f | sed "s|^$backup/|    |" | sort
for log in "$demo"/logs/*.log; do
  if [ -e "$log" ]; then
    echo "Log file:     $log"
    tr -d '\r' < "$log" | sed 's/^/    /'
  fi
done
echo "Totals file:  $demo/share/total.txt ($(tr -d '\r' < "$demo/share/total.txt" 2>/dev/null | paste -sd ' ' -) = megabytes, files)"
echo "Flag folder:  $demo/share/flags ($(ls "$demo/share/flags" 2>/dev/null | paste -sd ' ' -))"
echo "Exit status:  $status (0 = finished without errors)"
