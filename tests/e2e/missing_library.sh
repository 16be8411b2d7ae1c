#!/usr/bin/env bash
# Without liblanvik the program does not start: the loader refuses it with
# its own message, before any of the program runs.
#
# The build's program finds the real library through its RUNPATH into the
# build tree, so a copy without that RUNPATH is run from a folder of its
# own, and only after the loader has been asked that it finds no
# liblanvik.so.1 at all.
#
# usage: missing_library.sh PROGRAM WORK_DIR
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need_tools ldd readelf timeout

program=$1
e2e_scratch "$2"
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/lib"
copy=$E2E_DIR/bin/timer
cp "$program" "$copy"
if readelf -d "$copy" | grep -Eq '\((RUNPATH|RPATH)\)'; then
  e2e_need_tools patchelf
  patchelf --remove-rpath "$copy"
fi

# An empty folder first in the search, as the loader's search would be with
# the library removed.
found=$(LD_LIBRARY_PATH=$E2E_DIR/lib ldd "$copy" | awk '$1 == "liblanvik.so.1" { print $3 }')
[ "$found" = "not" ] ||
  e2e_skip "the loader finds a liblanvik.so.1 on this machine (${found:-none listed}); it must not run here"

# Had the program started after all, with no settings it opens no port.
e2e_step "the program is started without liblanvik"
status=0
LD_LIBRARY_PATH=$E2E_DIR/lib DISPLAY='' QT_QPA_PLATFORM=xcb \
  timeout 20 "$copy" >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr" || status=$?
cat "$E2E_DIR/stderr" >&2

[ "$status" -eq 127 ] || e2e_fail "exit code $status, want the loader's 127"
grep -q 'error while loading shared libraries: liblanvik.so.1' "$E2E_DIR/stderr" ||
  e2e_fail "no loader message about liblanvik.so.1"
[ "$(wc -l <"$E2E_DIR/stderr")" -eq 1 ] && [ ! -s "$E2E_DIR/stdout" ] ||
  e2e_fail "more output than the loader's one line"
[ ! -e "$E2E_SETTINGS" ] || e2e_fail "the program ran far enough to save settings"
echo "PASS"
