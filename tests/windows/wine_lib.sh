# shellcheck shell=bash
# Sourced by the Wine runs of the installed program (program_under_wine.sh,
# setup_under_wine.sh), after tests/e2e/lib.sh: Wine commands in a prefix of
# the run's own, each process behind the line shim, which refuses any open
# of a real serial device.
#
# The caller sets prefix, shim, wine64 and wineserver, and E2E_DIR (by
# e2e_scratch), where every session leaves its record and output.

# Fixed links beside the prefix, which its Ports key names: COM1 points at a
# run's pseudo-terminal, the others at nothing.
wine_com1_link() { echo "$prefix.com1"; }

windows_path() {
  local path="Z:$1"
  echo "${path//\//\\}"
}

# wine SESSION COMMAND...: a Wine command with the shim in its processes,
# its record in SESSION.record.
wine() {
  local session=$1
  shift
  WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
    LD_PRELOAD=$shim LANVIK_WINE_SHIM_RECORD=$E2E_DIR/$session.record \
    "$wine64" "$@"
}

# wine_end SESSION: waits for the session's wineserver to end, and checks
# that it carried the shim: it opens the device files for every program.
wine_end() {
  WINEPREFIX=$prefix "$wineserver" -w
  grep -q '^loaded .*comm=wineserver' "$E2E_DIR/$1.record" ||
    e2e_fail "$1: no wineserver of this run carried the shim (see $E2E_DIR/$1.record)"
  if grep -q '^refused ' "$E2E_DIR/$1.record"; then
    echo "$1: the shim refused: $(sed -n 's/^refused .*comm=\([^ ]*\) path=\(.*\)/\2 to \1/p' \
      "$E2E_DIR/$1.record" | sort -u | tr '\n' ' ')" >&2
  fi
}

wine_quiet() {
  local session=$1
  shift
  wine "$session" "$@" >"$E2E_DIR/$session.out" 2>&1 || {
    cat "$E2E_DIR/$session.out" >&2
    e2e_fail "$session: $*"
  }
  wine_end "$session"
}

# wine_prefix: the prefix made when it is not there yet, its COM1-COM4
# named in its Ports key, so that Wine links none of them to the machine's
# /dev/ttyS*.
wine_prefix() {
  if [ ! -f "$prefix/system.reg" ]; then
    local began=$SECONDS
    wine_quiet wineboot wineboot --init
    echo "Wine prefix $prefix made in $((SECONDS - began)) s" >&2
  fi
  if ! grep -q '"COM4"=' "$prefix/system.reg"; then
    wine_quiet port-com1 reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$(wine_com1_link)" /f
    local n
    for n in 2 3 4; do
      wine_quiet "port-com$n" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d "$prefix.no-port" /f
    done
  fi
}
