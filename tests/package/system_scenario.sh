#!/usr/bin/env bash
# The steps of system_test.sh, run as root inside the system under test.
# Usage: system_scenario.sh PACKAGES_FOLDER VERSION ARCH
# Each check prints PASS or FAIL; the script goes on after a failure and
# ends with the count and status 1 when any check failed.
set -uo pipefail

packages=$1
version=$2
arch=$3
current="$packages/halvora_${version}_$arch.deb"
next="$packages/halvora_$version.1_$arch.deb"
old="$packages/halvora_1.5_$arch.deb"
settings=/etc/halvora/settings.ini
folder=/opt/halvora
user=office
passed=0
failed=0

check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}

# apt as an unattended upgrade runs it: no terminal, no question answered,
# no --force-conf* option.
unattended() {
  DEBIAN_FRONTEND=noninteractive apt-get -q -y --no-install-recommends "$@" </dev/null \
    >/tmp/apt.log 2>&1
  local status=$?
  [ $status -eq 0 ] || cat /tmp/apt.log
  return $status
}

installed_version() { dpkg-query -W -f='${Status} ${Version}' halvora 2>/dev/null; }

# A backup run by the normal user, without a screen, with a script of one
# job into a fresh destination. Sets run_status, run_err and run_log.
run_backup() {
  local name=$1
  local base=/home/$user/$name
  setpriv --reuid=$user --regid=$user --init-groups env -i PATH=/usr/bin:/bin HOME=/home/$user \
    QT_QPA_PLATFORM=offscreen HALVORA_NONINTERACTIVE=1 sh -c '
      base=$1
      mkdir -p "$base/source/letters"
      printf "Dear Ann,\r\n" >"$base/source/letters/ann.txt"
      printf "minutes\r\n" >"$base/source/notes.txt"
      printf "/S:%s /D:%s /A:FALSE /L:%s\r\n" "$base/source" "$base/backup" "$base/run.log" \
        >"$base/daily.script"
      exec /usr/bin/halvora /BACKUP "$base/daily.script" /DAY:ALL 2>"$base/stderr.txt"
    ' sh "$base"
  run_status=$?
  run_err=$(cat "$base/stderr.txt" 2>/dev/null)
  run_log=$(tr -d '\r' <"$base/run.log" 2>/dev/null)
  run_backup_folder="$base/backup"
  [ $run_status -eq 0 ] || echo "run $name: exit $run_status; stderr: $run_err"
}

backup_is_whole() {
  [ "$(cat "$run_backup_folder/letters/ann.txt")" = $'Dear Ann,\r' ] &&
    [ "$(cat "$run_backup_folder/notes.txt")" = $'minutes\r' ]
}

set_setting() {
  sed -i "s|^$1=.*|$1=$2\r|" "$3"
}

has_line() { tr -d '\r' <"$2" | grep -qxF "$1"; }
nothing_left() {
  local status
  status=$(dpkg-query -W -f='${Status}' halvora 2>/dev/null)
  [ ! -e $folder ] && [ ! -e /etc/halvora ] && [ ! -e /usr/bin/halvora ] &&
    [ ! -e /usr/share/doc/halvora ] && { [ -z "$status" ] || [[ $status == *not-installed ]]; }
}

useradd -m $user
mkdir -p /srv/share
chown $user: /srv/share
# Some roots have no apt lists yet; the dependencies come from the archive there.
if ! ls /var/lib/apt/lists/*_Packages >/dev/null 2>&1; then apt-get -q update >/dev/null; fi

echo "== install $version"
check "installs unattended" unattended install "$current"
check "is installed" test "$(installed_version)" = "install ok installed $version"
check "the site settings are the one configuration file" \
  test "$(dpkg-query -W -f='${Conffiles}' halvora | awk '{print $1}')" = "$settings"
check "the program folder links settings.ini to it" test "$(readlink $folder/settings.ini)" = $settings
check "the delivered settings turn counting off" has_line "BACKUP_COUNTER=NONE" $settings

run_backup delivered
check "a user's run with the delivered settings succeeds" test $run_status -eq 0
check "its backup is whole" backup_is_whole
check "it says once that counting is off" test "$(grep -c 'counting is off' <<<"$run_err")" -eq 1
check "it writes nothing into the program folder" test ! -e $folder/total.txt

set_setting BACKUP_COUNTER /srv/share/total.txt $settings
run_backup counted
check "a user's run with the totals on a writable folder succeeds" test $run_status -eq 0
check "its backup is whole" backup_is_whole
check "it is counted" test "$(tr -d '\r' </srv/share/total.txt 2>/dev/null | sed -n 2p)" = 2
check "it says nothing about counting" test "$(grep -c 'counting' <<<"$run_err")" -eq 0

echo "== unattended upgrade to $version.1 (changed texts, a new key)"
check "upgrades unattended" unattended install "$next"
check "is installed" test "$(installed_version)" = "install ok installed $version.1"
check "nothing is left half-configured" test -z "$(dpkg --audit)"
check "the edited settings are kept" has_line "BACKUP_COUNTER=/srv/share/total.txt" $settings
check "the new texts are in place" has_line "ADDED_IN_NEXT=A key of the next version" \
  $folder/Language.ini
check "no old copy of a configuration file is left" \
  test -z "$(find /etc/halvora $folder -name '*.dpkg-*')"
run_backup upgraded
check "a run after the upgrade succeeds" test $run_status -eq 0
check "it shows the new text" grep -q "Workstation (new text):" <<<"$run_log"
check "it is counted on the kept totals file" \
  test "$(tr -d '\r' </srv/share/total.txt | sed -n 2p)" = 4

echo "== purge"
check "purges" unattended purge halvora
check "nothing of the package is left" nothing_left
check "the office's totals on the share stay" test -f /srv/share/total.txt

echo "== upgrade from 1.5 whose Language.ini holds edited settings"
check "1.5 installs" unattended install "$old"
language15=$folder/Language.ini
set_setting BACKUP_COUNTER /srv/share/total.txt $language15
set_setting NOT_SECURE DENY $language15
check "upgrades unattended to $version" unattended install "$current"
check "the edited block is now the site settings" has_line "BACKUP_COUNTER=/srv/share/total.txt" $settings
check "with every edited key" has_line "NOT_SECURE=DENY" $settings
check "Language.ini is the package's again" cmp -s $folder/Language.ini <(dpkg-deb --fsys-tarfile "$current" | tar -xOf - ./opt/halvora/Language.ini)
check "nothing set aside is left" test -z "$(ls /etc/halvora | grep -v '^settings.ini$')"
run_backup migrated
check "a run after the move succeeds" test $run_status -eq 0
check "it is counted where the edited block said" \
  test "$(tr -d '\r' </srv/share/total.txt | sed -n 2p)" = 6
check "a later upgrade keeps the moved settings" unattended install "$next"
check "the moved settings are still there" has_line "NOT_SECURE=DENY" $settings
check "purges" unattended purge halvora
check "nothing of the package is left" nothing_left

echo "== upgrade from an unedited 1.5"
check "1.5 installs" unattended install "$old"
check "upgrades unattended to $version" unattended install "$current"
check "the delivered site settings are in place" has_line "BACKUP_COUNTER=NONE" $settings
check "purges" unattended purge halvora
check "nothing of the package is left" nothing_left

userdel -r $user 2>/dev/null
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
