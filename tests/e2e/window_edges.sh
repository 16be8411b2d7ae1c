#!/usr/bin/env bash
# The window at its edges, on a timer holding bytes the grid cannot show as
# they are. First run: another process holds COM1 at start-up, and once it
# lets go "Прочитать" reads; the arrow keys down every column of the grid
# and a write leave the timer byte for byte as it was; over the close
# question the close box and Alt+F4 end nothing, and SIGTERM ends the
# program with its settings saved. Second run: after the time editor closed
# by a page switch, and by Enter, Enter writes again and never reads; a read
# over changes not written asks first; a settings folder that takes no new
# file shows the error box and keeps the old file.
#
# usage: window_edges.sh PROGRAM VIRTUAL_TIMER_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify ldd flock setpriv

program=$1 virtual=$2
e2e_scratch "$3"
holder=
stop_all() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  e2e_stop
}
trap stop_all EXIT

# Loads off; event 1 at hour 200, event 2 at second 123, events 3 and 4 with
# day codes 9 and 15 (the spare bit set), the others erased.
odd="21c80000 2805077b 09010203 3f040506"
image="f5 00000000 001e0c03 ${odd} $(printf 'ff%.0s' {1..48}) 50"
image=${image// /}
e2e_device "$image"
e2e_settings 0 1
shots=$E2E_DIR

device_image() {
  sed -n 's/^com1 \([0-9a-f]*\).*/\1/p' "$LANVIK_VIRTUALTIMER_STATE"
}
# event N: the timer's event record N in hex.
event() {
  device_image | cut -c$((19 + 8 * ($1 - 1)))-$((18 + 8 * $1))
}
# The exchange runs on a thread of its own, there only while it runs, which
# carries the program's name as the main thread does (Qt's pooled threads
# come and go by themselves).
exchanging() {
  [ "$(cat "/proc/$E2E_TIMER_PID/task/"*/comm 2>/dev/null | grep -cx timer)" -gt 1 ]
}
exchange_ended() { ! exchanging; }
# wait_exchange SECONDS: one exchange starts and ends.
wait_exchange() {
  e2e_poll 5 exchanging || e2e_fail "no exchange started"
  e2e_poll "$1" exchange_ended || e2e_fail "the exchange did not end within $1 s"
}
# The main window's questions carry its title, "Таймер": the other one.
question() {
  xdotool search --onlyvisible --name '^Таймер$' | grep -vx "$window" | head -1
}
asking() { [ -n "$(question)" ]; }
not_asking() { [ -z "$(question)" ]; }
clock_shown() {
  e2e_shot "$window" "$shots/clock.png" && e2e_has_text "$shots/clock.png" "$(e2e_e_time)"
}
# A cell of the grid, at page coordinates.
click_cell() { e2e_click_page "$window" $((64 * $1 + 30)) $((20 * $2 + 10)); }
click_read() { e2e_click "$window" 45 220; }

e2e_step "COM1 held by another process: the read at start-up says so"
# One process holds the lock, on a descriptor of its own, and ends by its id.
(
  exec 9>"$LANVIK_VIRTUALTIMER_STATE.com1.lock"
  flock 9
  exec sleep 600
) &
holder=$!
port_held() { ! flock -n "$LANVIK_VIRTUALTIMER_STATE.com1.lock" true; }
e2e_poll 5 port_held ||
  e2e_fail "the lock was not taken"
e2e_start_xvfb
e2e_start_timer "$program" "$virtual"
# The box comes as the window is made, before it shows, as a settings
# error's does.
e2e_wait_window "Ошибка обмена" 15
e2e_shot "$E2E_WINDOW" "$shots/port-in-use.png"
e2e_check_loaded
xdotool key Return
e2e_poll 5 e2e_has_no_window "Ошибка обмена" || e2e_fail "the error box stays open"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW

e2e_step "once the other process lets go, \"Прочитать\" reads COM1"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=
click_read
wait_exchange 15
e2e_has_no_window "Ошибка обмена" || e2e_fail "the read failed"
e2e_poll 5 clock_shown || e2e_fail "no clock shown after the read (see $shots/clock.png)"

e2e_step "the arrow keys down every column, then Enter writes: the timer as it was"
e2e_click_tab "$window" 1
for col in 0 1 2 3; do
  click_cell "$col" 1
  sleep 0.3
  for _ in $(seq 2 16); do
    xdotool key Down
  done
  sleep 0.3
  # Back to the top, through the header: no editor opens there.
  xdotool key ctrl+Home
  sleep 0.3
  e2e_click_page "$window" 30 10
done
e2e_key "$window" Return
wait_exchange 30
e2e_has_no_window "Ошибка обмена" || e2e_fail "the write failed"
[ "$(device_image | cut -c19-)" = "${image:18}" ] ||
  e2e_fail "the table changed: $(device_image | cut -c19-), was ${image:18}"

e2e_step "over the close question the close box ends nothing"
e2e_click_tab "$window" 2
e2e_click_page "$window" 14 56 # reading at start-up off, kept by the settings alone
e2e_click_tab "$window" 0
e2e_click_page "$window" 64 79 # load 1 on, not written
eval "$(xdotool getwindowgeometry --shell "$window")"
# The window manager's close box, at the right end of the title bar.
close_box() { xdotool mousemove $((X + WIDTH - 12)) $((Y - 31)) click 1; }
close_box
e2e_poll 5 asking || e2e_fail "the close box asked nothing"
xdotool key Escape
e2e_poll 5 not_asking || e2e_fail "Нет left the question open"
e2e_key "$window" Escape
e2e_poll 5 asking || e2e_fail "Esc asked nothing"
e2e_shot "$(question)" "$shots/close-question.png"
close_box
sleep 1
e2e_timer_running || e2e_fail "the close box over the question ended the program"
asking || e2e_fail "the close box over the question took it away"
xdotool key alt+F4
sleep 1
e2e_timer_running || e2e_fail "Alt+F4 over the question ended the program"
[ "$(e2e_setting auto)" = 1 ] || e2e_fail "the settings were saved on the way"

e2e_step "SIGTERM over the close question ends the program, the settings saved"
asking || e2e_key "$window" Escape
e2e_poll 5 asking || e2e_fail "no close question"
kill -TERM "$E2E_TIMER_PID"
e2e_poll 5 e2e_timer_ended || e2e_fail "SIGTERM over the question did not end the program"
status=0
wait "$E2E_TIMER_PID" || status=$?
E2E_TIMER_PID=
[ "$status" -eq 0 ] || e2e_fail "the program ended with $status"
[ "$(e2e_setting com)" = 0 ] && [ "$(e2e_setting auto)" = 0 ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want com=0 auto=0"

e2e_step "second run: a time typed, the page switched and back, Enter writes it"
e2e_settings 0 1
# A folder that takes no new file does so for root too: the program runs
# without the right to override it.
wrap=()
[ "$(id -u)" != 0 ] || wrap=(setpriv --bounding-set -dac_override)
E2E_WRAP=("${wrap[@]}")
e2e_start_timer "$program" "$virtual"
E2E_WRAP=()
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
e2e_check_loaded
e2e_poll 15 clock_shown || e2e_fail "the read at start-up does not show (see $shots/clock.png)"
e2e_poll 5 exchange_ended || e2e_fail "the read at start-up did not end"
e2e_click_tab "$window" 1
click_cell 3 5
sleep 0.3
xdotool type --delay 50 083000
e2e_click_tab "$window" 0
e2e_click_tab "$window" 1
sleep 0.3
e2e_key "$window" Return
wait_exchange 30
[ "$(event 5)" = 00081e00 ] || e2e_fail "event 5 on the timer: $(event 5), want 00081e00"

e2e_step "a time typed and written by Enter: the next Enter writes again"
click_cell 3 6
sleep 0.3
xdotool type --delay 50 091500
xdotool key Return
wait_exchange 30
e2e_shot "$window" "$shots/written.png"
xdotool key Return
wait_exchange 30
e2e_shot "$window" "$shots/again.png"
# A read would show the row as the timer gives it, 9:15:0.
e2e_same "$shots/written.png" "$(e2e_grid_row 6)" "$shots/again.png" "$(e2e_grid_row 6)" ||
  e2e_fail "the second Enter read (see $shots/again.png)"

e2e_step "a read over a change not written asks; Нет keeps the change"
e2e_click_tab "$window" 0
e2e_click_page "$window" 64 79
click_read
e2e_wait_window "Чтение" 5
xdotool key Escape
e2e_poll 5 e2e_has_no_window "Чтение" || e2e_fail "the read question stays open"
sleep 1
exchanging && e2e_fail "Нет read all the same"

e2e_step "a settings folder that takes no new file: the error box, the old file kept"
before=$(cat "$E2E_SETTINGS")
chmod a-w "$(dirname "$E2E_SETTINGS")"
e2e_key "$window" Escape
e2e_poll 5 asking || e2e_fail "no close question"
# Нет has the focus; Да is the other button.
xdotool key Tab space
e2e_wait_window "Timer" 5
e2e_shot "$E2E_WINDOW" "$shots/settings-error.png"
xdotool key Return
e2e_poll 5 e2e_has_no_window "Timer" || e2e_fail "the error box stays open"
e2e_timer_running || e2e_fail "the program ended after a failed save"
[ "$(cat "$E2E_SETTINGS")" = "$before" ] || e2e_fail "the settings file changed"
chmod u+w "$(dirname "$E2E_SETTINGS")"
echo "PASS"
