#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the C example against it
# through pkg-config and through the CMake package, and runs the C and Python
# examples on the installed virtual timer, with a scratch state file seeded
# with a known clock. Nothing runs before the loader is seen to pick the
# virtual library, so no real serial port is ever opened.
#
# examples_test.sh BUILD EXAMPLES SCRATCH LIBDIR CMAKE GENERATOR CC PKG_CONFIG PYTHON
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

build=$1 examples=$2 scratch=$3 libdir=$4
cmake=$5 generator=$6 cc=$7 pkg_config=$8 python=$9
need_tool pkg-config "$pkg_config"
need_tool python3 "$python"

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"

virtual=$prefix/$libdir/lanvik/virtualtimer
[ -e "$virtual/liblanvik.so.1" ] || fail "no drop-in library in $virtual"
is_virtual_library "$virtual/liblanvik.so.1" || fail "$virtual/liblanvik.so.1 is not the virtual build"
! is_virtual_library "$prefix/$libdir/liblanvik.so.1" || fail "the real library installed is virtual"

# Through pkg-config, with only the scratch prefix to search; the warnings
# also check that the header reads clean as C.
build_flags=$(PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig "$pkg_config" --cflags --libs lanvik) ||
  fail "pkg-config does not find lanvik in $prefix"
read -r -a build_flags <<<"$build_flags"
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic "$examples/read_clock.c" "${build_flags[@]}" \
  -o "$scratch/read_clock_pkgconfig" || fail "the C example does not build through pkg-config"

# Through find_package, with no run path: an old-style DT_RPATH, which some
# linkers still write, is searched before LD_LIBRARY_PATH and would reach the
# real library.
"$cmake" -S "$examples" -B "$scratch/cmake-build" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_SKIP_RPATH=ON \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/cmake-configure.log" ||
  fail "the example project does not configure (see $scratch/cmake-configure.log)"
found=$(sed -n 's/^lanvik_DIR:PATH=//p' "$scratch/cmake-build/CMakeCache.txt")
[ "$(readlink -f "$found")" = "$(readlink -f "$prefix/$libdir/cmake/lanvik")" ] ||
  fail "find_package found lanvik in $found, not in the scratch prefix"
"$cmake" --build "$scratch/cmake-build" >"$scratch/cmake-build.log" ||
  fail "the example project does not build (see $scratch/cmake-build.log)"

# COM1's device shows Wednesday 10:20:00 now; COM2 has none.
state=$scratch/virtualtimer.state
image="f500000000"             # marker, four loads off
image+="00140a03"              # clock: 0 s, 20 min, 10 h, weekday 3
image+=$(printf '00%.0s' {1..64})  # no events
image+="50"                    # end mark
printf 'lanvik-virtualtimer-state 1\ncom1 %s %s\n' "$image" "$(date +%s)" >"$state"
on_virtual=(LD_LIBRARY_PATH="$virtual" LANVIK_VIRTUALTIMER_STATE="$state"
  XDG_CACHE_HOME="$scratch/cache")
expected_virtual=$(readlink -f "$virtual/liblanvik.so.1")

for program in read_clock_pkgconfig cmake-build/read_clock; do
  resolved=$(resolved_lanvik "${on_virtual[@]}" "$scratch/$program") || true
  [ "$resolved" = "$expected_virtual" ] ||
    fail "$program would load ${resolved:-no liblanvik.so.1}, not the virtual library"
done
resolved=$(env "${on_virtual[@]}" "$python" -c '
import ctypes
ctypes.CDLL("liblanvik.so.1")
print(next(line.split()[-1] for line in open("/proc/self/maps") if "/liblanvik.so" in line))')
[ "$(readlink -f "$resolved")" = "$expected_virtual" ] ||
  fail "Python would load $resolved, not the virtual library"

run_case() {
  local name=$1 port=$2 status=$3 pattern=$4 stream=$5
  shift 5
  local out=$scratch/out err=$scratch/err rc=0
  env "${on_virtual[@]}" "$@" "$port" >"$out" 2>"$err" || rc=$?
  [ "$rc" -eq "$status" ] || fail "$name COM$port: exit status $rc, expected $status ($(cat "$err"))"
  grep -Eqx "$pattern" "$stream" || fail "$name COM$port: printed '$(cat "$stream")'"
  echo "ok: $name COM$port: $(cat "$stream")"
}

run_example() {
  local name=$1 no_timer=$2
  shift 2
  run_case "$name" 1 0 'Wednesday 10:2[0-9]:[0-5][0-9]' "$scratch/out" "$@"
  run_case "$name" 2 1 "$no_timer" "$scratch/err" "$@"
}
run_example "C through pkg-config" 'no timer answered on COM2' "$scratch/read_clock_pkgconfig"
run_example "C through find_package" 'no timer answered on COM2' "$scratch/cmake-build/read_clock"
# The Python package where the install put it for this interpreter.
python_dir=$(find "$prefix/lib" -path '*/python3*/*-packages/lanvik' -printf '%h\n' | head -n 1)
[ -n "$python_dir" ] || fail "no Python package under $prefix/lib"
python_env=(env PYTHONPATH="$python_dir" PYTHONDONTWRITEBYTECODE=1)
run_example "Python package" 'gettime on COM2 failed: .+' \
  "${python_env[@]}" "$python" "$examples/read_clock.py"
# The checked write: switched, read back and found as sent. Tried again
# once when the machine held the process up past the device's limit (the
# library reports it, or the read-back shows the write cut short): beside
# other builds it may.
switch_load() {
  env "${on_virtual[@]}" "${python_env[@]}" "$python" "$examples/switch_load.py" 1 2 on \
    >"$scratch/out" 2>"$scratch/err"
}
if ! switch_load; then
  grep -Eq 'stalled|does not hold what was sent' "$scratch/err" && switch_load ||
    fail "switch_load.py: $(cat "$scratch/err")"
fi
grep -qx 'load 2 on' "$scratch/out" || fail "switch_load.py printed '$(cat "$scratch/out")'"
echo "ok: Python package switch_load.py COM1 load 2 on, read back"
