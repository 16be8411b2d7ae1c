# shellcheck shell=bash disable=SC2034  # E2E_* variables are set for the scripts that source this
# Sourced by the end-to-end runs, scripts/screenshots and ./run: a private X
# server, the built program started on the virtual timer, and what a user does
# to the window (clicks, keys) and sees of it (screenshots).
#
# The program must never run on the real liblanvik: with a port chosen it
# would open a serial port at start-up. e2e_start_timer checks, before it
# starts the program, that the loader resolves liblanvik.so.1 to the virtual
# timer's drop-in; e2e_check_loaded checks the running process.

# Where a tab page's controls sit in the window: the style puts the page
# below the tab bar and inside its frame. The controls keep the places the
# program gives them within the page.
E2E_PAGE_X=2
E2E_PAGE_Y=25

# Tab captions' middles along the tab bar, left to right.
E2E_TAB_X=(36 110 192)
E2E_TAB_Y=12

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

e2e_step() {
  echo "-- $*" >&2
}

e2e_need_tools() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ "${#missing[@]}" -eq 0 ] || e2e_skip "not installed: ${missing[*]}"
}

# e2e_poll SECONDS COMMAND...: runs COMMAND until it succeeds; fails when it
# has not within SECONDS.
e2e_poll() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# e2e_scratch DIR: an empty folder for one run, and an environment that
# keeps the program's settings, the virtual devices and Qt's files in it,
# away from the user's.
e2e_scratch() {
  E2E_DIR=$(realpath -m "$1")
  case $E2E_DIR in
    / | "$(realpath -m ~)") e2e_fail "not a scratch folder: $1" ;;
  esac
  rm -rf "$E2E_DIR"
  mkdir -p "$E2E_DIR/home" "$E2E_DIR/config" "$E2E_DIR/cache" "$E2E_DIR/runtime"
  chmod 700 "$E2E_DIR/runtime"
  export HOME=$E2E_DIR/home
  export XDG_CONFIG_HOME=$E2E_DIR/config
  export XDG_CACHE_HOME=$E2E_DIR/cache
  export XDG_RUNTIME_DIR=$E2E_DIR/runtime
  export LANVIK_VIRTUALTIMER_STATE=$E2E_DIR/virtualtimer.state
  # The windows are found by their Russian titles, which Qt writes into
  # WM_NAME, where xdotool looks, as Latin-1 under a locale that is not
  # UTF-8: the runs take the C library's UTF-8 locale whatever the caller's.
  export LC_ALL=C.UTF-8
  E2E_SETTINGS=$XDG_CONFIG_HOME/Marven/Vestrel.conf
}

# e2e_settings COM AUTO: the program's settings file, as the program writes
# it: "com" the port list's index (-1 none), "auto" reading at start-up.
e2e_settings() {
  mkdir -p "$(dirname "$E2E_SETTINGS")"
  printf '[General]\ncom=%s\nauto=%s\n' "$1" "$2" >"$E2E_SETTINGS"
}

# e2e_setting NAME: the value the settings file holds.
e2e_setting() {
  sed -n "s/^$1=//p" "$E2E_SETTINGS" 2>/dev/null
}

# e2e_device HEX: attaches a timer to COM1 with this 74-byte image, its clock
# running on from when the library reads the file.
e2e_device() {
  [ "${#1}" -eq 148 ] || e2e_fail "a device image is 74 bytes, got ${#1} hex digits"
  printf 'lanvik-virtualtimer-state 1\ncom1 %s\n' "$1" >"$LANVIK_VIRTUALTIMER_STATE"
}

# e2e_start_xvfb: a private X server on a display number it finds free
# itself; sets DISPLAY.
e2e_start_xvfb() {
  local number=$E2E_DIR/xvfb.display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$number" >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  e2e_poll 15 test -s "$number" || e2e_fail "Xvfb did not start: $(tail -3 "$E2E_DIR/xvfb.log")"
  DISPLAY=:$(head -1 "$number")
  export DISPLAY
  e2e_start_wm
}

# e2e_start_wm: a window manager on the private display, as a user's desktop
# has one: it frames and places the windows and gives a new one the focus.
e2e_start_wm() {
  local ready=$E2E_DIR/wm.ready
  openbox --sm-disable --startup "touch $ready" >"$E2E_DIR/wm.log" 2>&1 &
  E2E_WM_PID=$!
  e2e_poll 15 test -e "$ready" || e2e_fail "the window manager did not start: $(tail -3 "$E2E_DIR/wm.log")"
}

# e2e_stop: ends what this run started, by its process ids.
e2e_stop() {
  if [ -n "${E2E_TIMER_PID:-}" ] && kill -0 "$E2E_TIMER_PID" 2>/dev/null; then
    kill "$E2E_TIMER_PID" 2>/dev/null || true
    wait "$E2E_TIMER_PID" 2>/dev/null || true
  fi
  if [ -n "${E2E_WM_PID:-}" ] && kill -0 "$E2E_WM_PID" 2>/dev/null; then
    kill "$E2E_WM_PID" 2>/dev/null || true
    wait "$E2E_WM_PID" 2>/dev/null || true
  fi
  if [ -n "${E2E_XVFB_PID:-}" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  E2E_TIMER_PID=
  E2E_WM_PID=
  E2E_XVFB_PID=
}

# e2e_virtual_resolved PROGRAM DIR: the file the loader takes for the
# program's liblanvik.so.1 with LD_LIBRARY_PATH=DIR. ldd asks the loader
# without running the program.
e2e_virtual_resolved() {
  LD_LIBRARY_PATH=$2 ldd "$1" | awk '$1 == "liblanvik.so.1" { print $3 }'
}

# e2e_is_virtual FILE: the virtual timer's drop-in, the one build of the
# library that carries the device state file's header.
e2e_is_virtual() {
  [ -f "$1" ] && grep -qa 'lanvik-virtualtimer-state 1' "$1"
}

# e2e_check_virtual PROGRAM DIR: the loader resolves the program's
# liblanvik.so.1 to DIR's virtual timer, and to nothing else.
e2e_check_virtual() {
  local want got
  want=$(readlink -f "$2/liblanvik.so.1" || true)
  e2e_is_virtual "$want" || e2e_fail "no virtual timer library in $2"
  got=$(e2e_virtual_resolved "$1" "$2")
  [ -n "$got" ] && [ "$(readlink -f "$got")" = "$want" ] ||
    e2e_fail "the loader takes '${got:-nothing}' for liblanvik.so.1, not $want"
}

# e2e_start_timer PROGRAM DIR: starts the program on DIR's virtual timer, in
# the environment e2e_scratch set up, on the private X server; through the
# command in the array E2E_WRAP, when one is set, which must exec it.
e2e_start_timer() {
  E2E_VIRTUAL=$(readlink -f "$2/liblanvik.so.1")
  e2e_check_virtual "$1" "$2"
  LD_LIBRARY_PATH=$2 QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=fusion \
    QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0 QT_QPA_PLATFORMTHEME='' \
    ${E2E_WRAP[@]+"${E2E_WRAP[@]}"} "$1" >"$E2E_DIR/timer.log" 2>&1 &
  E2E_TIMER_PID=$!
}

# e2e_check_loaded: the running program has mapped the virtual timer and no
# other liblanvik.
e2e_check_loaded() {
  local maps
  maps=$(awk '$6 ~ /liblanvik/ { print $6 }' "/proc/$E2E_TIMER_PID/maps" | sort -u)
  [ "$maps" = "$E2E_VIRTUAL" ] || e2e_fail "the program runs on '${maps:-no liblanvik}'"
}

# e2e_timer_running: the program has not ended (an ended child that was not
# waited for yet is a zombie, which kill -0 still finds).
e2e_timer_running() {
  [ -n "${E2E_TIMER_PID:-}" ] && [ -e "/proc/$E2E_TIMER_PID" ] &&
    ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$E2E_TIMER_PID/stat" 2>/dev/null
}

# e2e_window TITLE: the id of the visible window with exactly this title, if
# there is one.
e2e_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}

e2e_has_window() {
  [ -n "$(e2e_window "$1")" ]
}

e2e_has_no_window() {
  [ -z "$(e2e_window "$1")" ]
}

# e2e_wait_window TITLE SECONDS: waits for the window and sets E2E_WINDOW.
e2e_wait_window() {
  e2e_poll "$2" e2e_has_window "$1" || {
    e2e_timer_running || e2e_fail "the program ended: $(tail -5 "$E2E_DIR/timer.log")"
    e2e_fail "no window \"$1\" within $2 s"
  }
  E2E_WINDOW=$(e2e_window "$1")
}

# e2e_click WINDOW X Y: a left click at a point of the window.
e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# e2e_click_page WINDOW X Y: a left click at a point of the tab page shown.
e2e_click_page() {
  e2e_click "$1" $((E2E_PAGE_X + $2)) $((E2E_PAGE_Y + $3))
}

# e2e_click_tab WINDOW N: shows page N (0, 1, 2) of the main window.
e2e_click_tab() {
  e2e_click "$1" "${E2E_TAB_X[$2]}" "$E2E_TAB_Y"
}

# e2e_key WINDOW KEY: the window is made the active one, as a click on it
# would, and KEY is typed.
e2e_key() {
  xdotool windowactivate --sync "$1"
  xdotool key "$2"
}

# e2e_shot WINDOW FILE: a screenshot of the window, without anything else on
# the screen.
e2e_shot() {
  import -window "$1" "$2"
}

# e2e_area X Y W H: a rectangle at page coordinates, as an image geometry in
# window coordinates.
e2e_area() {
  echo "$3x$4+$((E2E_PAGE_X + $1))+$((E2E_PAGE_Y + $2))"
}

# e2e_same FILE AREA FILE AREA: the two areas are alike pixel for pixel.
e2e_same() {
  [ "$(compare -metric AE "$1[$2]" "$3[$4]" null: 2>&1)" = 0 ]
}

# e2e_colours FILE AREA: how many colours the area has; an empty field has
# one or two, any text brings its anti-aliased shades.
e2e_colours() {
  identify -format '%k' "$1[$2]"
}

# e2e_has_text FILE AREA
e2e_has_text() {
  [ "$(e2e_colours "$1" "$2")" -gt 8 ]
}

# Areas of the controls, at their places in the window. A check box's area
# is the inside of its box: not the caption, not the focus frame, and not
# the background, which differs between a group box and a page.
e2e_e_time() { e2e_area 11 19 259 15; }
# The load check boxes' rows sit inside their group box's frame, which Fusion
# starts below the title.
e2e_check_box() {
  local left=(0 16 16 152 152) top=(0 23 47 23 47)
  e2e_area $((8 + ${left[$1]} + 2)) $((48 + ${top[$1]} + 3)) 10 10
}
# A grid row's four cells, inside the row's lines.
e2e_grid_row() { e2e_area 3 $((20 * $1 + 3)) 250 14; }
e2e_cbcom() { e2e_area 11 19 120 15; }
e2e_cbonload() { e2e_area $((8 + 2)) $((48 + 3)) 10 10; }

# e2e_close_with_esc WINDOW SECONDS: Esc clicks "Закрыть", which does nothing
# while an exchange still holds the buttons, so it is typed again until the
# program has ended. Sets E2E_EXIT to the program's exit code.
e2e_close_with_esc() {
  local deadline=$(($(date +%s) + $2))
  while e2e_timer_running; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "Esc did not close the window within $2 s"
    xdotool windowactivate "$1" 2>/dev/null && xdotool key Escape 2>/dev/null || true
    e2e_poll 1 e2e_timer_ended || true
  done
  E2E_EXIT=0
  wait "$E2E_TIMER_PID" || E2E_EXIT=$?
  E2E_TIMER_PID=
}

e2e_timer_ended() {
  ! e2e_timer_running
}
