#!/usr/bin/env bash
# timer.exe's setup and uninstaller as a Windows user and an administrator's
# script meet them, under Wine in a prefix made afresh for the run and a
# private X server:
#
# - setup.exe /S /D= installs to a folder with Cyrillic letters, with one
#   Add/Remove entry and its values; setup.exe /S again upgrades that copy
#   and no other; /D= to another folder while installed fails.
# - With the program running (it holds its mutex and its files), setup.exe
#   /S and the uninstaller (run where it is, "_?=", which returns its exit
#   status) exit non-zero, say why on the standard error, and change no file
#   and no entry; so they do for a file another program holds, naming it.
#   The wizard asks to close the program, again on Retry, and Cancel ends it.
# - With the program closed and nothing held, both succeed, and the
#   uninstaller leaves no file, entry, shortcut or empty vendor key of ours;
#   the program's settings stay. The Add/Remove entry's quiet uninstall runs
#   in place, so that its exit status is the uninstall's; the file it
#   cannot delete goes at the next restart, which leaves the uninstaller of
#   a setup run before it alone.
# - Under a Russian locale (made with localedef, in a folder of the run's
#   own) the wizard speaks Russian.
#
# Every Wine process runs behind the line shim, and COM1-COM4 of the prefix
# are named to nothing (wine_lib.sh); the program starts with "read at
# start-up" off, and opens no port.
#
# usage: setup_under_wine.sh SETUP_EXE FILE_HOLDER SHIM WINE64 WINESERVER PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source=tests/windows/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
e2e_need_tools Xvfb openbox xdotool iconv md5sum

setup=$1 file_holder=$2 shim=$3 wine64=$4 wineserver=$5 prefix=$6
e2e_scratch "$7"
folder='C:\Программы\Таймер'
installed="$prefix/drive_c/Программы/Таймер"
default_folder="$prefix/drive_c/Program Files/Lanvik timer"
entries='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
settings='HKCU\Software\Marven\Vestrel'

holder_pid= keeper_pid=
stop_all() {
  e2e_stop
  [ -z "$keeper_pid" ] || kill "$keeper_pid" 2>/dev/null || true
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
}
trap stop_all EXIT

# exported KEY SESSION [alone]: the key and all under it as `reg export`
# writes it, in UTF-8, empty when there is no such key. "alone" when no
# other Wine process runs: the session then waits for its wineserver.
exported() {
  local file=$E2E_DIR/$2.reg
  rm -f "$file"
  wine "$2" reg export "$1" "$(windows_path "$file")" >/dev/null 2>&1 || true
  [ "${3:-}" != alone ] || wine_end "$2"
  [ ! -f "$file" ] || iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
}

# What setup left, to compare before and after a run that must change
# nothing: every file's checksum and time, and the program's entry.
snapshot() {
  (cd "$installed" && find . -type f -printf '%p %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
  exported "$entries\\Lanvik timer" snapshot-entry
}

# run_setup SESSION ARGUMENTS...: the setup's exit status in SESSION.status,
# its standard error in SESSION.err.
run_setup() {
  local session=$1 status=0
  shift
  wine "$session" "$(windows_path "$setup")" "$@" 2>"$E2E_DIR/$session.err" || status=$?
  echo "$status" >"$E2E_DIR/$session.status"
}

# run_uninstaller SESSION: in place and silent, as the entry's quiet
# uninstall runs it, so that its exit status is the run's.
run_uninstaller() {
  local session=$1 status=0
  wine "$session" "$folder\\Uninstall.exe" /S "_?=$folder" 2>"$E2E_DIR/$session.err" || status=$?
  echo "$status" >"$E2E_DIR/$session.status"
}

# refused SESSION TEXT: the run ended non-zero and its message says TEXT.
refused() {
  local status
  status=$(cat "$E2E_DIR/$1.status")
  [ "$status" -ne 0 ] || e2e_fail "$1: exit status 0"
  grep -qF "$2" "$E2E_DIR/$1.err" || e2e_fail "$1: the message does not say \"$2\": $(cat "$E2E_DIR/$1.err")"
}

succeeded() {
  [ "$(cat "$E2E_DIR/$1.status")" -eq 0 ] || e2e_fail "$1: exit status $(cat "$E2E_DIR/$1.status"): $(cat "$E2E_DIR/$1.err")"
}

# The wizard speaks English under Wine's default locale, as on an English
# system; its boxes have its title, which Wine gives it with a blank after.
wizard_title="Lanvik timer Setup ?"
boxes_shown() {  # N: N windows of the wizard's title are there
  [ "$(xdotool search --onlyvisible --name "^$wizard_title\$" 2>/dev/null | wc -l)" -eq "$1" ]
}
newest_window() {
  xdotool search --onlyvisible --name "^$wizard_title\$" 2>/dev/null | tail -1
}

# Installed files older than any setup's, so that an upgrade shows.
age_files() {
  find "$installed" -type f -exec touch -d '2001-01-01 00:00' {} +
}

e2e_step "a fresh prefix, its serial ports named"
rm -rf "$prefix"
wine_prefix

e2e_step "setup /S /D= installs to $folder, with one Add/Remove entry"
run_setup install /S "/D=$folder"
wine_end install
succeeded install
for file in timer.exe lanvik.dll Qt6Core.dll platforms/qwindows.dll LICENSE.txt Uninstall.exe; do
  [ -f "$installed/$file" ] || e2e_fail "no $file in $installed"
done
[ ! -e "$default_folder" ] || e2e_fail "a copy in $default_folder too"
entry=$(exported "$entries\\Lanvik timer" entry alone)
expect_value() {  # NAME DATA as `reg export` writes them
  grep -qxF "\"$1\"=$2" <<<"$entry" || e2e_fail "the entry has no $1=$2: $entry"
}
expect_value DisplayName '"Lanvik timer"'
expect_value DisplayIcon "\"${folder//\\/\\\\}\\\\timer.exe\""
# The version the setup's name carries.
version=$(basename "$setup" | sed -n 's/^lanvik-timer-\(.*\)-win64-setup\.exe$/\1/p')
expect_value DisplayVersion "\"$version\""
expect_value Publisher '"Marven"'
# The quiet uninstall waits and tells how it went: it runs in place.
quiet="\"$folder\\Uninstall.exe\" /S _?=$folder"
quiet=${quiet//\\/\\\\}
expect_value QuietUninstallString "\"${quiet//\"/\\\"}\""
expect_value NoModify dword:00000001
expect_value NoRepair dword:00000001
size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' <<<"$entry")
kilobytes=$(du -sk "$installed" | cut -f1)
[ -n "$size" ] && [ $((16#$size)) -gt $((kilobytes / 2)) ] && [ $((16#$size)) -le $((kilobytes * 2)) ] ||
  e2e_fail "EstimatedSize is ${size:-missing} (hex) for $kilobytes KB of files"
find "$prefix/drive_c" -path '*Start Menu*' -name 'Lanvik timer.lnk' | grep -q . ||
  e2e_fail "no Start-menu entry \"Lanvik timer\""

e2e_step "setup /S again upgrades that copy, and only that one"
age_files
run_setup upgrade /S
wine_end upgrade
succeeded upgrade
[ ! -e "$default_folder" ] || e2e_fail "the upgrade went to $default_folder"
[ -z "$(find "$installed" -type f ! -newermt '2001-01-02')" ] ||
  e2e_fail "not upgraded: $(find "$installed" -type f ! -newermt '2001-01-02' | tr '\n' ' ')"
count=$(exported "$entries" entries alone | grep -c '^"DisplayName"="Lanvik timer"$' || true)
[ "$count" -eq 1 ] || e2e_fail "$count Add/Remove entries"
run_setup elsewhere /S '/D=C:\Другая'
wine_end elsewhere
refused elsewhere "$folder"
[ ! -e "$prefix/drive_c/Другая" ] || e2e_fail "/D= made a second copy"

e2e_start_xvfb

e2e_step "under a Russian locale the wizard speaks Russian"
mkdir -p "$E2E_DIR/locale"
localedef -i ru_RU -f UTF-8 "$E2E_DIR/locale/ru_RU.UTF-8" ||
  [ -f "$E2E_DIR/locale/ru_RU.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] ||
  e2e_fail "localedef made no Russian locale"
russian_title="Установка Lanvik timer ?"
russian_boxes() {  # N: N windows of the Russian wizard's title are there
  [ "$(xdotool search --onlyvisible --name "^$russian_title\$" 2>/dev/null | wc -l)" -eq "$1" ]
}
LOCPATH=$E2E_DIR/locale LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
  wine wizard-russian "$(windows_path "$setup")" >"$E2E_DIR/wizard-russian.out" 2>&1 &
wizard_pid=$!
e2e_poll 60 russian_boxes 1 || e2e_fail "no wizard titled \"$russian_title\""
sleep 1
e2e_shot "$(xdotool search --onlyvisible --name "^$russian_title\$" | head -1)" \
  "$E2E_DIR/wizard-russian.png"
# Esc asks whether to quit; Да is the default.
xdotool key Escape
e2e_poll 30 russian_boxes 2 || e2e_fail "the wizard did not ask before quitting"
xdotool key Return
wizard_status=0
wait "$wizard_pid" || wizard_status=$?
[ "$wizard_status" -ne 0 ] || e2e_fail "the wizard's cancelled run exited 0"
wine_end wizard-russian

# Port COM1 and no read at start-up: the program opens no port.
wine_quiet settings-com reg add "$settings" /v com /t REG_DWORD /d 0 /f
wine_quiet settings-auto reg add "$settings" /v auto /t REG_DWORD /d 0 /f

e2e_step "with the program running, setup and uninstaller change nothing"
age_files
before=$(snapshot)
wine_end snapshot-entry
env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
  LD_PRELOAD="$shim" LANVIK_WINE_SHIM_RECORD="$E2E_DIR/program.record" \
  "$wine64" "$folder\\timer.exe" >"$E2E_DIR/timer.log" 2>&1 &
E2E_TIMER_PID=$!
e2e_wait_window "Таймер" 90
window=$E2E_WINDOW
run_setup running-setup /S
refused running-setup "Таймер"
run_uninstaller running-uninstall
refused running-uninstall "Таймер"
# The wizard: past the licence, its box asks to close the program; Retry
# finds it still running and asks again, Cancel ends the run.
wizard_status=0
wine wizard "$(windows_path "$setup")" >"$E2E_DIR/wizard.out" 2>&1 &
wizard_pid=$!
e2e_wait_window "$wizard_title" 60
e2e_key "$E2E_WINDOW" Return
e2e_poll 30 boxes_shown 2 || e2e_fail "the wizard shows no box about the running program"
e2e_shot "$(newest_window)" "$E2E_DIR/wizard-running.png"
e2e_key "$(newest_window)" Return
e2e_poll 30 boxes_shown 2 || e2e_fail "Retry did not ask again"
e2e_key "$(newest_window)" Escape
e2e_poll 30 boxes_shown 1 || e2e_fail "Cancel left the box"
e2e_key "$(e2e_window "$wizard_title")" Return
wait "$wizard_pid" || wizard_status=$?
[ "$wizard_status" -ne 0 ] || e2e_fail "the wizard's cancelled run exited 0"
[ "$(snapshot)" = "$before" ] || e2e_fail "a run changed the install while the program ran"
e2e_close_with_esc "$window" 60
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program exited $E2E_EXIT: $(tail -5 "$E2E_DIR/timer.log")"
wine_end program

e2e_step "with a file held by another program, they fail naming it"
# The holder's input stays open while the keeper sleeps: only the keeper
# writes to it, so no Wine process started meanwhile inherits it.
mkfifo "$E2E_DIR/hold"
sleep 600 >"$E2E_DIR/hold" &
keeper_pid=$!
wine held "$(windows_path "$file_holder")" "$folder\\lanvik.dll" <"$E2E_DIR/hold" >"$E2E_DIR/held.out" 2>&1 &
holder_pid=$!
e2e_poll 30 grep -q holding "$E2E_DIR/held.out" || e2e_fail "the holder did not open lanvik.dll"
run_setup held-setup /S
refused held-setup 'lanvik.dll'
run_uninstaller held-uninstall
refused held-uninstall 'lanvik.dll'
[ "$(snapshot)" = "$before" ] || e2e_fail "a run changed the install while a file was held"
kill "$keeper_pid"
keeper_pid=
wait "$holder_pid" || e2e_fail "the holder failed: $(cat "$E2E_DIR/held.out")"
holder_pid=
wine_end held

e2e_step "closed, setup upgrades, and the uninstaller removes all of ours"
run_setup closed-setup /S
wine_end closed-setup
succeeded closed-setup
[ -z "$(find "$installed" -type f ! -newermt '2001-01-02')" ] || e2e_fail "not upgraded after the close"
# As the Add/Remove entry starts it: it copies itself away and returns, and
# the copy has ended when the prefix's processes have.
wine_quiet uninstall "$folder\\Uninstall.exe" /S
[ ! -e "$installed" ] || e2e_fail "left: $(find "$installed" | tr '\n' ' ')"
[ -z "$(exported "$entries\\Lanvik timer" gone-entry alone)" ] || e2e_fail "the Add/Remove entry stays"
[ -z "$(exported 'HKLM\Software\Marven' gone-vendor alone)" ] || e2e_fail "HKLM\\Software\\Marven stays"
! find "$prefix/drive_c" -path '*Start Menu*' -name 'Lanvik timer.lnk' | grep -q . ||
  e2e_fail "the Start-menu entry stays"
exported "$settings" kept-settings alone | grep -q '^"auto"=dword:00000000$' ||
  e2e_fail "the program's settings went with it"

e2e_step "the quiet uninstall runs in place; a setup before the restart keeps its uninstaller"
run_setup again-setup /S "/D=$folder"
wine_end again-setup
succeeded again-setup
run_uninstaller quiet-uninstall
wine_end quiet-uninstall
succeeded quiet-uninstall
[ -z "$(exported "$entries\\Lanvik timer" quiet-gone-entry alone)" ] || e2e_fail "the Add/Remove entry stays"
# At most its own file, moved aside, is left to the restart (Wine may let
# a running program's file go at once).
leftover=$( (cd "$installed" 2>/dev/null && find . -type f | sort | tr '\n' ' ') || true)
[ -z "$leftover" ] || [ "$leftover" = "./Uninstall.exe.old " ] || e2e_fail "the quiet uninstall left $leftover"
echo "left to the restart: ${leftover:-nothing}" >&2
run_setup after-quiet /S "/D=$folder"
wine_end after-quiet
succeeded after-quiet
# A restart carries out what the uninstaller left to it.
wine_quiet restart wineboot --restart
[ -f "$installed/Uninstall.exe" ] || e2e_fail "the restart took the new setup's uninstaller"
[ -f "$installed/timer.exe" ] || e2e_fail "the restart took the new setup's program"
[ ! -e "$installed/Uninstall.exe.old" ] || e2e_fail "the old uninstaller stays after the restart"
echo "all passed" >&2
