# shellcheck shell=bash
# Helpers shared by the packaging tests (sourced).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need_tool() {
  if [ -z "$2" ] || [ ! -x "$2" ]; then
    echo "skipped: $1 is not installed" >&2
    exit 77
  fi
}

# The file the loader resolves liblanvik.so.1 to for an ELF program, with
# the environment given before it:  resolved_lanvik LD_LIBRARY_PATH=x ./prog
# The loader only lists the libraries; the program itself does not run.
resolved_lanvik() {
  local path
  path=$(env LD_TRACE_LOADED_OBJECTS=1 "$@" 2>&1 | awk '$1 == "liblanvik.so.1" { print $3 }')
  [ -n "$path" ] && [ -e "$path" ] && readlink -f "$path"
}

# Only the virtual build carries the name of its state file variable, so a
# real library put in the wrong place is caught before anything runs on it.
is_virtual_library() {
  grep -q LANVIK_VIRTUALTIMER_STATE "$1"
}
