#!/usr/bin/env bash
# timer.exe as a Windows user meets it, under Wine in a private prefix and a
# private X server: the installer runs silently and installs; on the virtual
# timer's lanvik.dll the program reads the timer at start-up, a load checked
# and Enter write it, Esc closes the window, and the prefix's registry holds
# "com" and "auto" as REG_DWORD; a "com" of the wrong type gives the error
# box and the window opens all the same; and one whole read and write runs
# through the real lanvik.dll on COM1, which the prefix points at a
# pseudo-terminal with the line shim's timer behind it.
#
# Every Wine process runs with the line shim preloaded, which refuses any
# open of a real serial device; COM1-COM4 of the prefix are named in its
# Ports key, so Wine links none of them to the machine's /dev/ttyS*.
#
# usage: program_under_wine.sh SETUP_EXE VIRTUAL_DLL SHIM PTY_HOLDER WINE64 WINESERVER PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
# shellcheck source=tests/windows/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify
# Windows' Vista style draws a lower tab bar than Linux's Fusion.
E2E_PAGE_Y=21

setup=$1 virtual_dll=$2 shim=$3 pty_holder=$4 wine64=$5 wineserver=$6 prefix=$7
e2e_scratch "$8"
shots=$E2E_DIR
installed="$prefix/drive_c/Program Files/Lanvik timer"
com1_link=$(wine_com1_link)
key='HKCU\Software\Marven\Vestrel'

holder_pid=
stop_all() {
  e2e_stop
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  rm -f "$com1_link"
}
trap stop_all EXIT

# The value's type and data as `reg query` shows them: "REG_DWORD 0x1".
registry_value() {
  wine "query-$1" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { print $2, $3 }'
  wine_end "query-$1"
}

set_value() {  # NAME TYPE DATA
  wine_quiet "set-$1" reg add "$key" /v "$1" /t "$2" /d "$3" /f
}

# start_program SESSION [VARIABLE=VALUE...]: the installed program, started
# as its Start-menu entry starts it.
start_program() {
  local session=$1
  shift
  env "$@" WINEPREFIX="$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' LD_PRELOAD="$shim" \
    LANVIK_WINE_SHIM_RECORD="$E2E_DIR/$session.record" \
    "$wine64" 'C:\Program Files\Lanvik timer\timer.exe' >"$E2E_DIR/timer.log" 2>&1 &
  E2E_TIMER_PID=$!
}

# close_program SESSION: Esc until the program has ended; it exits 0.
close_program() {
  e2e_close_with_esc "$window" 60
  [ "$E2E_EXIT" -eq 0 ] || e2e_fail "$1: the program exited $E2E_EXIT: $(tail -5 "$E2E_DIR/timer.log")"
  wine_end "$1"
}

# The clock field shows a time once the read at start-up has ended. Wine
# draws text without anti-aliasing: an empty field has one colour, one with
# text two.
clock_shown() {
  e2e_shot "$window" "$shots/$1.png" && [ "$(e2e_colours "$shots/$1.png" "$(e2e_e_time)")" -gt 1 ]
}

load_checked() {  # SHOT N: load N's box drawn as checked, unlike an unchecked one
  local other=$(($2 % 4 + 1))
  e2e_shot "$window" "$shots/$1.png" &&
    ! e2e_same "$shots/$1.png" "$(e2e_check_box "$2")" "$shots/$1.png" "$(e2e_check_box "$other")"
}

# The head of the image a state file's COM1 holds: marker and four loads.
head_held() {  # FILE
  sed -n 's/^com1 \([0-9a-f]\{10\}\).*/\1/p' "$1" 2>/dev/null
}

# wait_for_read SHOT SECONDS: the window is there and shows the read at
# start-up; sets window.
wait_for_read() {
  e2e_wait_window "Таймер" 90
  window=$E2E_WINDOW
  e2e_poll "$2" clock_shown "$1" || e2e_fail "the read at start-up shows no clock (see $shots/$1.png)"
}

# write_load N Y FILE WANT SECONDS: a click on load N's caption (Y on the
# page) checks it, Enter writes, and the timer in the state file FILE then
# holds WANT as marker and loads.
write_load() {
  local load=$1 file=$3 want=$4
  e2e_click_page "$window" 64 "$2"
  e2e_poll 5 load_checked "load$load" "$load" ||
    e2e_fail "load $load is not checked (see $shots/load$load.png)"
  e2e_key "$window" Return
  holds() { [ "$(head_held "$file")" = "$want" ]; }
  e2e_poll "$5" holds || e2e_fail "the timer holds $(head_held "$file"), want $want"
}

# Loads off, the clock at Wednesday 12:30:00, one event, the rest erased.
image="f5 00000000 001e0c03 68070500 $(printf 'ff%.0s' {1..60}) 50"
image=${image// /}

e2e_step "a prefix of its own, its serial ports named"
wine_prefix

e2e_step "the installer runs silently and installs the program"
rm -rf "$installed"
wine_quiet install "$(windows_path "$setup")" /S
for file in timer.exe lanvik.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  LICENSE.txt LICENSE-Qt.txt Uninstall.exe; do
  [ -f "$installed/$file" ] || e2e_fail "the installer left no $file in $installed"
done
find "$prefix/drive_c" -path '*Start Menu*' -name 'Lanvik timer.lnk' | grep -q . ||
  e2e_fail "no Start-menu entry \"Lanvik timer\""
cp "$installed/lanvik.dll" "$E2E_DIR/lanvik-real.dll"
cp "$virtual_dll" "$installed/lanvik.dll"
e2e_is_virtual "$installed/lanvik.dll" || e2e_fail "$virtual_dll is not the virtual timer's"

e2e_start_xvfb
wine clear reg delete "$key" /f >/dev/null 2>&1 || true
wine_end clear
set_value com REG_DWORD 0
set_value auto REG_DWORD 1

e2e_step "on the virtual timer: the read at start-up, load 1 checked and written, Esc"
state=$E2E_DIR/virtualtimer.state
e2e_device "$image"
start_program virtual LANVIK_VIRTUALTIMER_STATE="$(windows_path "$state")"
wait_for_read wine-loads 30
events_page() {
  e2e_shot "$window" "$shots/wine-events.png" &&
    ! e2e_same "$shots/wine-events.png" "$(e2e_e_time)" "$shots/wine-loads.png" "$(e2e_e_time)"
}
loads_page() {
  e2e_shot "$window" "$shots/loads-again.png" &&
    e2e_same "$shots/loads-again.png" "$(e2e_e_time)" "$shots/wine-loads.png" "$(e2e_e_time)"
}
e2e_click_tab "$window" 1
e2e_poll 5 events_page || e2e_fail "no events page (see $shots/wine-events.png)"
e2e_click_tab "$window" 0
e2e_poll 5 loads_page || e2e_fail "no way back to the loads page (see $shots/loads-again.png)"
write_load 1 72 "$state" f501000000 40
close_program virtual
[ "$(registry_value com)" = "REG_DWORD 0x0" ] || e2e_fail "com is $(registry_value com)"
[ "$(registry_value auto)" = "REG_DWORD 0x1" ] || e2e_fail "auto is $(registry_value auto)"

e2e_step "a \"com\" of the wrong type: the error box, then the window"
set_value com REG_SZ 0
e2e_device "$image"
start_program wrong-type LANVIK_VIRTUALTIMER_STATE="$(windows_path "$state")"
e2e_wait_window "Timer" 90
e2e_shot "$E2E_WINDOW" "$shots/wine-settings-error.png"
e2e_key "$E2E_WINDOW" Return
e2e_wait_window "Таймер" 30
window=$E2E_WINDOW
close_program wrong-type
[ "$(registry_value auto)" = "REG_DWORD 0x0" ] || e2e_fail "auto is $(registry_value auto)"
# No port was opened, so nothing was read or written.
[ "$(head_held "$state")" = f500000000 ] || e2e_fail "the timer was written: $(head_held "$state")"

e2e_step "on the real lanvik.dll: COM1 on a pseudo-terminal, read at start-up, load 2 written"
cp "$E2E_DIR/lanvik-real.dll" "$installed/lanvik.dll"
# The close after the failed load saved the window as it was: no reading
# at start-up.
set_value com REG_DWORD 0
set_value auto REG_DWORD 1
mkfifo "$E2E_DIR/hold"
"$pty_holder" <"$E2E_DIR/hold" >"$E2E_DIR/pty" &
holder_pid=$!
exec 7>"$E2E_DIR/hold"
e2e_poll 10 test -s "$E2E_DIR/pty" || e2e_fail "no pseudo-terminal"
slave=$(head -1 "$E2E_DIR/pty")
ln -sfn "$slave" "$com1_link"
shim_state=$E2E_DIR/shim.state
printf 'lanvik-virtualtimer-state 1\ncom1 %s\n' "$image" >"$shim_state"
start_program real LANVIK_WINE_SHIM_DEVICE="$slave" LANVIK_WINE_SHIM_STATE="$shim_state"
wait_for_read real-loads 40
write_load 2 96 "$shim_state" f500010000 60
close_program real
exec 7>&-
# The shim records an open of its pseudo-terminal by whatever name Wine
# took to it, and the modem-line calls that reached its timer.
grep -q '^opened ' "$E2E_DIR/real.record" ||
  e2e_fail "the program did not open COM1's pseudo-terminal (see $E2E_DIR/real.record)"
grep -q '^served .*comm=timer.exe' "$E2E_DIR/real.record" ||
  e2e_fail "no modem-line call of the program reached the timer"
! grep -q '^violation ' "$E2E_DIR/real.record" ||
  e2e_fail "the program kept a wait too short: $(grep -m1 '^violation ' "$E2E_DIR/real.record")"
echo "all passed; screenshots in $shots" >&2
