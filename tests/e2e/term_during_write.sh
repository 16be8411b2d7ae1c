#!/usr/bin/env bash
# A logout while the program writes: SIGTERM closes the window as its close
# box does, but only once the write and its read-back have ended, so the
# timer holds all of the write; the settings are saved and the program exits
# 0. With no exchange running, SIGTERM closes it at once the same way, a
# change not written notwithstanding: nobody is there to answer a question.
#
# usage: term_during_write.sh PROGRAM VIRTUAL_TIMER_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify ldd

program=$1 virtual=$2
e2e_scratch "$3"
trap e2e_stop EXIT

# Loads off, events erased: a write before any read sends sixteen disabled
# events with zero time bytes, which the state file then shows.
image="f5 00000000 001e0c03 $(printf 'ff%.0s' {1..64}) 50"
e2e_device "${image// /}"
e2e_settings 0 0

e2e_start_xvfb
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW

e2e_step "Enter asks, Да writes; SIGTERM two seconds in"
# The exchange runs on a thread of its own, there only while it runs: a
# key that a busy machine delivered before the window took the focus is
# typed again.
threads() { ls "/proc/$E2E_TIMER_PID/task" | wc -l; }
idle=$(threads)
exchanging() { [ "$(threads)" -gt "$idle" ]; }
for _ in 1 2 3; do
  e2e_key "$window" Return
  ! e2e_poll 3 e2e_has_window "Запись" || break
done
e2e_has_window "Запись" || e2e_fail "Enter did not ask before a write with nothing read"
# Нет has the focus; Да is the other button.
xdotool key Tab space
e2e_poll 3 exchanging || e2e_fail "Да started no write"
sleep 2
kill -TERM "$E2E_TIMER_PID"
sleep 1
e2e_timer_running || e2e_fail "the program ended in the middle of the write"
e2e_poll 30 e2e_timer_ended || e2e_fail "the program did not end after the write"
status=0
wait "$E2E_TIMER_PID" || status=$?
E2E_TIMER_PID=
[ "$status" -eq 0 ] || e2e_fail "the program ended with $status: $(tail -5 "$E2E_DIR/timer.log")"
image=$(sed -n 's/^com1 \([0-9a-f]*\).*/\1/p' "$LANVIK_VIRTUALTIMER_STATE")
want_table="$(printf '00%.0s' {1..64})50"
[ "${image:18}" = "$want_table" ] || e2e_fail "event table on the timer: ${image:18}"
[ "$(e2e_setting com)" = 0 ] && [ "$(e2e_setting auto)" = 0 ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want com=0 auto=0"

e2e_step "SIGTERM with no exchange running and a load checked closes at once"
rm -f "$E2E_SETTINGS"
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
e2e_click_page "$window" 64 79
checked() {
  e2e_shot "$window" "$E2E_DIR/checked.png" &&
    ! e2e_same "$E2E_DIR/checked.png" "$(e2e_check_box 1)" "$E2E_DIR/checked.png" "$(e2e_check_box 2)"
}
e2e_poll 5 checked || e2e_fail "load 1 is not checked (see $E2E_DIR/checked.png)"
kill -TERM "$E2E_TIMER_PID"
e2e_poll 5 e2e_timer_ended || e2e_fail "the program did not end"
status=0
wait "$E2E_TIMER_PID" || status=$?
E2E_TIMER_PID=
[ "$status" -eq 0 ] || e2e_fail "the program ended with $status"
[ -f "$E2E_SETTINGS" ] || e2e_fail "no settings saved"
echo "PASS"
