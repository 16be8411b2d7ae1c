#!/usr/bin/env bash
# What the device holds is kept at the window's edges. First run, with a
# settings file that holds a stray line and no read at start-up: a write
# asks first, Нет leaves all sixteen events, Да writes; the close saves a
# clean file. Second run, reading at start-up: Esc in each editor of the grid
# keeps the window; a close with a load checked and not written asks, and
# Нет keeps the window.
#
# usage: unwritten.sh PROGRAM VIRTUAL_TIMER_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify ldd

program=$1 virtual=$2
e2e_scratch "$3"
trap e2e_stop EXIT

# Loads 2 and 4 on, and sixteen events, each switching load 1 on on Monday.
table=$(for h in $(seq 1 16); do printf '21%02x0000' "$h"; done)
image="f500010001001e0c03${table}50"
e2e_device "$image"
mkdir -p "$(dirname "$E2E_SETTINGS")"
printf '[General]\ncom=0\nthis is no setting\nauto=0\n' >"$E2E_SETTINGS"

device_image() {
  sed -n 's/^com1 \([0-9a-f]*\).*/\1/p' "$LANVIK_VIRTUALTIMER_STATE"
}

e2e_start_xvfb
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
e2e_check_loaded
shots=$E2E_DIR

e2e_step "with nothing read, a click on \"Канал 1\" and Enter ask first"
e2e_click_page "$window" 64 79
e2e_key "$window" Return
e2e_wait_window "Запись" 10
e2e_shot "$E2E_WINDOW" "$shots/write-question.png"

e2e_step "Нет (Esc) leaves the device alone, and the next Enter asks again"
xdotool key Escape
e2e_poll 5 e2e_has_no_window "Запись" || e2e_fail "the question stays open"
[ "$(device_image)" = "$image" ] || e2e_fail "the device changed: $(device_image)"

e2e_step "Да writes the window's loads and its empty table"
e2e_key "$window" Return
e2e_wait_window "Запись" 10
# Нет has the focus; Да is the other button.
xdotool key Tab space
e2e_poll 5 e2e_has_no_window "Запись" || e2e_fail "the question stays open"
written() {
  local now
  now=$(device_image)
  [ "${now:0:10}" = f501000000 ] && [ "${now:18}" = "$(printf '00%.0s' {1..64})50" ]
}
e2e_poll 25 written || e2e_fail "written: $(device_image)"

e2e_step "the device holds what the window shows: Esc closes without asking"
e2e_close_with_esc "$window" 25
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
[ "$(cat "$E2E_SETTINGS")" = "$(printf '[General]\ncom=0\nauto=0')" ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want a clean com=0 auto=0"

e2e_step "second run: a stray line hides no setting, the read at start-up runs"
e2e_device "$image"
printf '[General]\ncom=0\nauto=1\n\001junk="\n' >"$E2E_SETTINGS"
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
loads_read() {
  e2e_shot "$window" "$shots/read.png" &&
    e2e_has_text "$shots/read.png" "$(e2e_e_time)" &&
    e2e_same "$shots/read.png" "$(e2e_check_box 2)" "$shots/read.png" "$(e2e_check_box 4)" &&
    ! e2e_same "$shots/read.png" "$(e2e_check_box 1)" "$shots/read.png" "$(e2e_check_box 2)"
}
e2e_poll 15 loads_read || e2e_fail "the read at start-up does not show (see $shots/read.png)"

e2e_step "Esc in each editor of the grid keeps the window"
e2e_click_tab "$window" 1
for col in 0 1 2 3; do
  e2e_click_page "$window" $((64 * col + 30)) 50
  sleep 0.5
  xdotool key Escape
  sleep 0.5
  e2e_timer_running || e2e_fail "Esc in the editor of column $col closed the program"
  e2e_has_window "Таймер" || e2e_fail "Esc in the editor of column $col closed the window"
done

e2e_step "a load checked and not written: Esc asks, Нет keeps the window"
e2e_click_tab "$window" 0
sleep 0.5
e2e_click_page "$window" 64 79
e2e_key "$window" Escape
e2e_wait_window "Таймер" 5
question=$(xdotool search --onlyvisible --name '^Таймер$' | grep -vx "$window" | head -1)
[ -n "$question" ] || e2e_fail "no question before the close"
e2e_shot "$question" "$shots/close-question.png"
xdotool key Escape
e2e_poll 5 test "$(xdotool search --onlyvisible --name '^Таймер$' | wc -l)" = 1 ||
  e2e_fail "the question stays open"
e2e_timer_running || e2e_fail "Нет closed the program"

e2e_step "Да closes without writing"
e2e_key "$window" Escape
e2e_poll 5 test "$(xdotool search --onlyvisible --name '^Таймер$' | wc -l)" = 2 ||
  e2e_fail "no question the second time"
xdotool key Tab space
e2e_poll 10 e2e_timer_ended || e2e_fail "Да did not close the program"
E2E_EXIT=0
wait "$E2E_TIMER_PID" || E2E_EXIT=$?
E2E_TIMER_PID=
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
[ "$(device_image | cut -c19-)" = "${image:18}" ] || e2e_fail "the table changed: $(device_image)"
[ "$(cat "$E2E_SETTINGS")" = "$(printf '[General]\ncom=0\nauto=1')" ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want a clean com=0 auto=1"
echo "PASS"
