#!/usr/bin/env bash
# The program reads a prepared timer at start-up and shows it on its pages;
# Enter writes it back with the computer's time and a load the user switched
# on, every row the user did not touch byte for byte; Esc closes the window
# and saves the settings.
#
# usage: read_write.sh PROGRAM VIRTUAL_TIMER_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools Xvfb openbox xdotool import compare identify ldd

program=$1 virtual=$2
e2e_scratch "$3"
trap e2e_stop EXIT

# Loads 1 and 3 on; the clock at Wednesday 12:30:00; event 1 switches load 2
# on every day at 7:05:00, event 2 load 3 off on Mondays at 18:30:15; the
# next twelve are erased (0xFF); the last two the grid cannot show as they
# are: load 3 on on Wednesdays at hour 25, and a Friday 7:00 event whose
# seconds were erased, which never fires.
events="68070500 81121e0f"
odd="a3190a14 250700ff"
image="f5 01000100 001e0c03 ${events} $(printf 'ff%.0s' {1..48}) ${odd} 50"
image=${image// /}
e2e_device "$image"
# "auto" nonzero counts as on; the program saves it back as 1.
e2e_settings 0 5

e2e_start_xvfb
e2e_start_timer "$program" "$virtual"
e2e_wait_window "Таймер" 15
window=$E2E_WINDOW
e2e_check_loaded
shots=$E2E_DIR

loads_shown() {
  e2e_shot "$window" "$shots/loads.png" &&
    e2e_has_text "$shots/loads.png" "$(e2e_e_time)" &&
    e2e_same "$shots/loads.png" "$(e2e_check_box 1)" "$shots/loads.png" "$(e2e_check_box 3)" &&
    e2e_same "$shots/loads.png" "$(e2e_check_box 2)" "$shots/loads.png" "$(e2e_check_box 4)" &&
    ! e2e_same "$shots/loads.png" "$(e2e_check_box 1)" "$shots/loads.png" "$(e2e_check_box 2)"
}
e2e_step "the read at start-up shows the clock and loads 1 and 3 on"
e2e_poll 15 loads_shown || e2e_fail "the loads page does not show the device (see $shots/loads.png)"

# Rows 1 and 2 hold the two events, the rows below them erased events, all
# alike.
events_shown() {
  local shot=$shots/events.png row
  e2e_shot "$window" "$shot" || return 1
  e2e_has_text "$shot" "$(e2e_grid_row 3)" || return 1
  ! e2e_same "$shot" "$(e2e_grid_row 1)" "$shot" "$(e2e_grid_row 2)" || return 1
  ! e2e_same "$shot" "$(e2e_grid_row 2)" "$shot" "$(e2e_grid_row 3)" || return 1
  for row in 4 5 6 7; do
    e2e_same "$shot" "$(e2e_grid_row 3)" "$shot" "$(e2e_grid_row "$row")" || return 1
  done
}
e2e_step "the events page shows the two events and fourteen erased ones"
e2e_click_tab "$window" 1
e2e_poll 5 events_shown || e2e_fail "the events page does not show the table (see $shots/events.png)"

# The port list shows COM1 and start-up reading is checked, its box drawn as
# load 1's.
options_shown() {
  e2e_shot "$window" "$shots/options.png" &&
    e2e_has_text "$shots/options.png" "$(e2e_cbcom)" &&
    e2e_same "$shots/options.png" "$(e2e_cbonload)" "$shots/loads.png" "$(e2e_check_box 1)"
}
e2e_step "the options page shows COM1 and reading at start-up"
e2e_click_tab "$window" 2
e2e_poll 5 options_shown || e2e_fail "the options page is not as saved (see $shots/options.png)"

for pair in "loads events" "events options" "options loads"; do
  read -r first second <<<"$pair"
  ! e2e_same "$shots/$first.png" 290x240+0+0 "$shots/$second.png" 290x240+0+0 ||
    e2e_fail "the $first and $second pages look alike"
done

load2_checked() {
  e2e_shot "$window" "$shots/load2.png" &&
    e2e_same "$shots/load2.png" "$(e2e_check_box 2)" "$shots/load2.png" "$(e2e_check_box 1)"
}
e2e_step "a click on \"Канал 2\" checks it"
loads_page_again() {
  e2e_shot "$window" "$shots/load2.png" &&
    e2e_same "$shots/load2.png" "$(e2e_e_time)" "$shots/loads.png" "$(e2e_e_time)"
}
e2e_click_tab "$window" 0
e2e_poll 5 loads_page_again || e2e_fail "no way back to the loads page"
# On the caption, as a user clicks.
e2e_click_page "$window" 64 103
e2e_poll 5 load2_checked || e2e_fail "load 2 is not checked (see $shots/load2.png)"

e2e_step "Enter writes"
pressed=$(date +%s.%N)
e2e_key "$window" Return
# The device takes the head (loads and clock) first and the table last; the
# file is saved after each. The table sent is the one the device holds, so
# the loads tell when the write has come.
# Rows nobody touched go back as the device gave them.
want_table="${events// /}$(printf 'ff%.0s' {1..48})${odd// /}50"
written_image() {
  sed -n 's/^com1 \([0-9a-f]*\).*/\1/p' "$LANVIK_VIRTUALTIMER_STATE"
}
want_head="f5010101"
table_written() {
  local image
  image=$(written_image)
  [ "${image:0:8}" = "$want_head" ] && [ "${image:18}" = "$want_table" ]
}
e2e_poll 25 table_written ||
  e2e_fail "written: $(written_image), want $want_head... with the table $want_table"

read -r _ written since < <(grep '^com1 ' "$LANVIK_VIRTUALTIMER_STATE")
byte() { echo $((16#${written:$((2 * $1)):2})); }
[ "${written:0:8}" = "$want_head" ] ||
  e2e_fail "marker and loads written: ${written:0:8}, want $want_head (loads 1, 2, 3 on)"

# The write takes the computer's clock when Enter is pressed and the device
# runs on from it; in the file its clock is what it showed at the file's
# time. It must lie between the computer's clock at Enter and at that time.
week_second() {
  local day hours minutes seconds
  read -r day hours minutes seconds <<<"$(date -d "@${1%.*}" '+%u %H %M %S')"
  echo $(((day - 1) * 86400 + 10#$hours * 3600 + 10#$minutes * 60 + 10#$seconds))
}
week=$((7 * 86400))
device=$((($(byte 8) - 1) * 86400 + $(byte 7) * 3600 + $(byte 6) * 60 + $(byte 5)))
from=$(($(week_second "$pressed") - 1))
to=$(($(week_second "$since") + 1))
after_from=$((((device - from) % week + week) % week))
span=$((((to - from) % week + week) % week))
[ "$after_from" -le "$span" ] ||
  e2e_fail "device clock $(byte 8) $(byte 7):$(byte 6):$(byte 5) at $since is not the computer's" \
    "time from $(date -d "@${pressed%.*}" '+%u %T') to $(date -d "@${since%.*}" '+%u %T')"
echo "device clock $(byte 8) $(byte 7):$(byte 6):$(byte 5) at $(date -d "@${since%.*}" '+%u %T')," \
  "computer's clock at Enter $(date -d "@${pressed%.*}" '+%u %T')"

e2e_step "Esc closes the window and saves the settings"
e2e_close_with_esc "$window" 15
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
[ "$(e2e_setting com)" = 0 ] && [ "$(e2e_setting auto)" = 1 ] ||
  e2e_fail "settings saved: $(tr '\n' ' ' <"$E2E_SETTINGS"), want com=0 auto=1"
echo "PASS"
