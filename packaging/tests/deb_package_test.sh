#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks it as dpkg would
# see it: control data, dependencies against what the binaries need, the file
# list, and, unpacked into a scratch root, the loader's resolution of
# liblanvik.so.1 for the installed programs and for the timer-virtual wrapper.
# Only the loader's list of libraries is asked for: no program runs.
#
# deb_package_test.sh BUILD SCRATCH LIBDIR VERSION HAS_TIMERCTL CPACK DPKG_DEB
#                     DPKG_SHLIBDEPS PKG_CONFIG PYTHON
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

build=$1 scratch=$2 libdir=$3 version=$4 has_timerctl=$5
cpack=$6 dpkg_deb=$7 dpkg_shlibdeps=$8 pkg_config=$9 python=${10}
need_tool dpkg-deb "$dpkg_deb"
need_tool dpkg-shlibdeps "$dpkg_shlibdeps"
need_tool pkg-config "$pkg_config"
need_tool python3 "$python"

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed (see $scratch/cpack.log)"
arch=$(dpkg --print-architecture)
deb=$scratch/cpack/lanvik_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb"

# --- control data
check_field() {
  local value
  value=$("$dpkg_deb" -f "$deb" "$1")
  [[ $value =~ ^$2$ ]] || fail "control field $1 is '$value'"
}
check_field Package lanvik
check_field Version "$version"
check_field Architecture "$arch"
check_field Section electronics
check_field Maintainer '.+ <[^@ ]+@[^@ ]+>'
check_field Description '[a-z].+'$'\n'' .+'
[ "$("$dpkg_deb" -I "$deb" shlibs)" = "liblanvik 1 lanvik (>= $version)" ] ||
  fail "shlibs is '$("$dpkg_deb" -I "$deb" shlibs)'"
"$dpkg_deb" -I "$deb" postinst | grep -q ldconfig || fail "postinst does not run ldconfig"

# --- file list: type and mode, owner, path, link target
contents=$("$dpkg_deb" -c "$deb" | awk '{ print $1, $2, $6, $8 }')
expect_entry() {
  grep -Fqx -- "$1" <<<"$contents" || fail "package lacks '$1'"
}
lib=./usr/$libdir
entries=(
  "-rwxr-xr-x root/root ./usr/bin/timer "
  "-rwxr-xr-x root/root ./usr/bin/timer-virtual "
  "-rw-r--r-- root/root $lib/liblanvik.so.$version "
  "lrwxrwxrwx root/root $lib/liblanvik.so.1 liblanvik.so.$version"
  "lrwxrwxrwx root/root $lib/liblanvik.so liblanvik.so.1"
  "-rw-r--r-- root/root $lib/lanvik/virtualtimer/liblanvik.so.$version "
  "lrwxrwxrwx root/root $lib/lanvik/virtualtimer/liblanvik.so.1 liblanvik.so.$version"
  "-rw-r--r-- root/root ./usr/include/lanvik.h "
  "-rw-r--r-- root/root $lib/pkgconfig/lanvik.pc "
  "-rw-r--r-- root/root $lib/cmake/lanvik/lanvikConfig.cmake "
  "-rw-r--r-- root/root $lib/cmake/lanvik/lanvikConfigVersion.cmake "
  "-rw-r--r-- root/root $lib/cmake/lanvik/lanvikTargets.cmake "
  "-rw-r--r-- root/root ./usr/share/applications/timer.desktop "
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/lanvik-timer.svg "
)
[ "$has_timerctl" = 1 ] && entries+=("-rwxr-xr-x root/root ./usr/bin/timerctl ")
for entry in "${entries[@]}"; do expect_entry "$entry"; done
! grep -q "virtualtimer/liblanvik.so " <<<"$contents" ||
  fail "the drop-in library has a namelink, so it could be linked against"
! awk '{ print $2 }' <<<"$contents" | grep -vqx root/root || fail "files not owned by root"

# --- unpacked
root=$scratch/root
"$dpkg_deb" -x "$deb" "$root"
real_lib=$(readlink -f "$root/usr/$libdir/liblanvik.so.1")
virtual_lib=$(readlink -f "$root/usr/$libdir/lanvik/virtualtimer/liblanvik.so.1")
! is_virtual_library "$real_lib" || fail "the library in $libdir is the virtual build"
is_virtual_library "$virtual_lib" || fail "the library in lanvik/virtualtimer is not the virtual build"

programs=(timer)
[ "$has_timerctl" = 1 ] && programs+=(timerctl)
elves=("${programs[@]/#/$root/usr/bin/}" "$real_lib" "$virtual_lib")

# No run path: one left from the build tree would reach the build's library.
for elf in "${elves[@]}"; do
  ! readelf -d "$elf" | grep -Eq '\((RPATH|RUNPATH)\)' || fail "$elf has a run path"
done

# Every library a binary names is in Depends through the Debian package that
# holds it; the package's own library is not.
depends=$("$dpkg_deb" -f "$deb" Depends | sed 's/([^)]*)//g; s/[|,]/\n/g' | tr -d ' ')
! grep -qx lanvik <<<"$depends" || fail "the package depends on itself"
needed=()  # "elf soname path", for every library a binary names
for elf in "${elves[@]}"; do
  loaded=$(LD_LIBRARY_PATH=$root/usr/$libdir ldd "$elf")
  while read -r soname; do
    [ "$soname" = liblanvik.so.1 ] && continue
    path=$(awk -v s="$soname" '$1 == s { print $3 }' <<<"$loaded")
    [ -n "$path" ] && [ "$path" != "not" ] || fail "${elf#"$root"} needs $soname, which is not found"
    needed+=("$elf $soname $path")
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
# dpkg knows a file by the path it was unpacked to, which on a merged /usr
# may differ from the loader's by a leading /usr; one query for them all.
candidates() { printf '%s\n' "$1" "${1#/usr}" "/usr$1" "$(readlink -f "$1")"; }
declare -A owner_of
while IFS= read -r line; do
  owner_of[${line#*: }]=${line%%:*}
done < <(for entry in "${needed[@]}"; do candidates "${entry##* }"; done | sort -u |
  xargs dpkg-query -S 2>/dev/null || true)
for entry in "${needed[@]}"; do
  read -r elf soname path <<<"$entry"
  package=
  while read -r candidate; do
    package=${owner_of[$candidate]:-}
    [ -n "$package" ] && break
  done < <(candidates "$path")
  [ -n "$package" ] || fail "no Debian package holds $path"
  grep -qx "$package" <<<"$depends" ||
    fail "${elf#"$root"} needs $soname from $package, which Depends lacks: $depends"
done

# The installed programs resolve the library of the package.
for program in "${programs[@]}"; do
  resolved=$(resolved_lanvik LD_LIBRARY_PATH="$root/usr/$libdir" "$root/usr/bin/$program") || true
  [ "$resolved" = "$real_lib" ] || fail "$program resolves liblanvik.so.1 to '$resolved'"
done

# The wrapper puts the drop-in library first, from its own place, also when
# started through a link. A stand-in for timer lists what the real one would
# load instead of starting it.
mv "$root/usr/bin/timer" "$root/usr/bin/timer.real"
# shellcheck disable=SC2016 # the stand-in expands $0 itself
printf '#!/bin/sh\nLD_TRACE_LOADED_OBJECTS=1 exec "$(dirname "$0")/timer.real"\n' >"$root/usr/bin/timer"
chmod +x "$root/usr/bin/timer"
mkdir -p "$scratch/links"
ln -s "$root/usr/bin/timer-virtual" "$scratch/links/timer-virtual"
for wrapper in "$root/usr/bin/timer-virtual" "$scratch/links/timer-virtual"; do
  resolved=$(env -u LD_LIBRARY_PATH "$wrapper" 2>&1 | awk '$1 == "liblanvik.so.1" { print $3 }') ||
    true
  [ -n "$resolved" ] && [ "$(readlink -f "$resolved")" = "$virtual_lib" ] ||
    fail "$wrapper: timer resolves liblanvik.so.1 to '$resolved', not the drop-in library"
done

# The pkg-config file finds the unpacked tree from its own place.
pc() { PKG_CONFIG_LIBDIR=$root/usr/$libdir/pkgconfig "$pkg_config" "$@" lanvik; }
[ "$(readlink -f "$(pc --variable=includedir)")" = "$(readlink -f "$root/usr/include")" ] ||
  fail "lanvik.pc names includedir $(pc --variable=includedir)"
[ "$(readlink -f "$(pc --variable=libdir)")" = "$(readlink -f "$root/usr/$libdir")" ] ||
  fail "lanvik.pc names libdir $(pc --variable=libdir)"

# The desktop entry and its icon.
desktop=$root/usr/share/applications/timer.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "timer.desktop does not validate"
fi
for line in 'Name=Таймер' 'Exec=timer' 'Icon=lanvik-timer' 'Type=Application'; do
  grep -qx "$line" "$desktop" || fail "timer.desktop lacks $line"
done
grep -Eqx 'Categories=(.*;)?Utility;.*' "$desktop" || fail "timer.desktop is not in Utility"
"$python" -c '
import sys, xml.etree.ElementTree as tree
sys.exit(tree.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' \
  "$root/usr/share/icons/hicolor/scalable/apps/lanvik-timer.svg" || fail "the icon is not an SVG image"

echo "ok: $(basename "$deb"), Depends: $("$dpkg_deb" -f "$deb" Depends)"
