#!/usr/bin/env bash
# With nothing on the chosen port (COM2) the read at start-up ends in the
# exchange error box; once it is dismissed the program goes on: its window
# is still there, the buttons work again (Esc closes) and the port choice is
# saved.
#
# usage: no_device.sh PROGRAM VIRTUAL_TIMER_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify ldd

program=$1 virtual=$2
e2e_scratch "$3"
trap e2e_stop EXIT

e2e_settings 1 1
e2e_start_xvfb
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
e2e_check_loaded

e2e_step "the read on COM2 shows the exchange error box"
e2e_wait_window "Ошибка обмена" 15
box=$E2E_WINDOW
e2e_shot "$box" "$E2E_DIR/error.png"
e2e_has_text "$E2E_DIR/error.png" "$(identify -format '%wx%h+0+0' "$E2E_DIR/error.png")" ||
  e2e_fail "the error box is blank (see $E2E_DIR/error.png)"

e2e_step "Enter dismisses it and the window stays"
# The window manager gave the box the focus.
xdotool key Return
e2e_poll 5 e2e_has_no_window "Ошибка обмена" || e2e_fail "the error box stays open"
e2e_timer_running || e2e_fail "the program ended with the error box"
[ "$(e2e_window "Таймер")" = "$window" ] || e2e_fail "the main window is gone"
e2e_shot "$window" "$E2E_DIR/after.png"

e2e_step "Esc closes the window and saves COM2"
e2e_close_with_esc "$window" 10
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
[ "$(e2e_setting com)" = 1 ] && [ "$(e2e_setting auto)" = 1 ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want com=1 auto=1"
echo "PASS"
