#!/usr/bin/env bash
# Builds the five Debian packages into a scratch folder and checks them as a
# user would meet them: each one's control data, files and dependencies
# (liblanvik1 with no Qt), then, unpacked together into a scratch root, their
# copyright files, the loader's resolution of liblanvik.so.1 for the programs
# and the timer-virtual wrapper, the manual pages as man renders them, a C
# program built against liblanvik-dev through pkg-config and through CMake,
# and the Python package loading the drop-in library.
# The only program run is the installed timerctl for its --help, on the
# installed virtual timer once the loader is seen to pick it.
#
# deb_package_test.sh BUILD SCRATCH LIBDIR VERSION HAS_TIMERCTL CPACK DPKG_DEB
#                     PKG_CONFIG PYTHON CMAKE GENERATOR CC EXAMPLES
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

build=$1 scratch=$2 libdir=$3 version=$4 has_timerctl=$5
cpack=$6 dpkg_deb=$7 pkg_config=$8 python=$9 cmake=${10} generator=${11} cc=${12} examples=${13}
need_tool dpkg-deb "$dpkg_deb"
need_tool dpkg-shlibdeps "$(command -v dpkg-shlibdeps || true)"
need_tool pkg-config "$pkg_config"
need_tool python3 "$python"
need_tool man "$(command -v man || true)"

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed (see $scratch/cpack.log)"
arch=$(dpkg --print-architecture)
packages=(liblanvik1 liblanvik-dev lanvik-virtualtimer python3-lanvik lanvik-timer)
declare -A deb architecture
for package in "${packages[@]}"; do
  architecture[$package]=$arch
  [ "$package" = python3-lanvik ] && architecture[$package]=all
  deb[$package]=$scratch/cpack/${package}_${version}_${architecture[$package]}.deb
  [ -f "${deb[$package]}" ] || fail "no ${deb[$package]}"
done
made=$(find "$scratch/cpack" -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" -eq 5 ] || fail "cpack made $made packages, not 5: $(ls "$scratch/cpack")"

# --- control data
field() { "$dpkg_deb" -f "${deb[$1]}" "$2"; }
# One package name a line, versions dropped.
depends_of() { field "$1" Depends | sed 's/([^)]*)//g; s/[|,]/\n/g' | tr -d ' ' | sed '/^$/d'; }
check_field() {
  local value
  value=$(field "$1" "$2")
  [[ $value =~ ^$3$ ]] || fail "$1: control field $2 is '$value'"
}
declare -A section=([liblanvik1]=libs [liblanvik-dev]=libdevel [lanvik-virtualtimer]=libs
  [python3-lanvik]=python [lanvik-timer]=electronics)
declare -A multi_arch=([liblanvik1]=same [liblanvik-dev]=same [lanvik-virtualtimer]=same
  [python3-lanvik]=no [lanvik-timer]=foreign)
from_lanvik='lanvik \(<< 1\.3\.0~\)'
declare -A moved_from=([liblanvik1]=$from_lanvik [liblanvik-dev]=$from_lanvik
  [lanvik-virtualtimer]="$from_lanvik, lanvik-timer \(<< 1\.3\.0~\)" [python3-lanvik]=
  [lanvik-timer]=$from_lanvik)
for package in "${packages[@]}"; do
  check_field "$package" Package "$package"
  check_field "$package" Version "$version"
  check_field "$package" Architecture "${architecture[$package]}"
  check_field "$package" Section "${section[$package]}"
  check_field "$package" Source lanvik
  check_field "$package" Maintainer '.+ <[^@ ]+@[^@ ]+>'
  check_field "$package" Description '[a-z].+'$'\n'' .+'
  check_field "$package" Multi-Arch "${multi_arch[$package]}"
  # Files that moved: from the all-in-one package lanvik, and the drop-in
  # library from lanvik-timer.
  check_field "$package" Breaks "${moved_from[$package]}"
  check_field "$package" Replaces "${moved_from[$package]}"
  [ -z "$(field "$package" Conflicts)" ] || fail "$package conflicts with $(field "$package" Conflicts)"
  ! grep -qx "$package" < <(depends_of "$package") || fail "$package depends on itself"
done
source_dir=$(dirname "$0")/../../packaging
for file in shlibs symbols triggers; do
  diff -u "$source_dir/deb/$file" <("$dpkg_deb" -I "${deb[liblanvik1]}" "$file") ||
    fail "liblanvik1's $file is not packaging/deb/$file"
done
# The Python package is byte-compiled at install and cleaned at removal.
for file in postinst prerm; do
  diff -u "$source_dir/deb/python3-lanvik/$file" <("$dpkg_deb" -I "${deb[python3-lanvik]}" "$file") ||
    fail "python3-lanvik's $file is not packaging/deb/python3-lanvik/$file"
done
[[ $(field liblanvik-dev Depends) == *"liblanvik1 (= $version)"* ]] ||
  fail "liblanvik-dev does not depend on liblanvik1 of its version: $(field liblanvik-dev Depends)"
library_depends=$(sed -n 's/^liblanvik 1 //p' "$source_dir/deb/shlibs")
[[ $(field lanvik-timer Depends) == *"$library_depends"* ]] ||
  fail "lanvik-timer lacks '$library_depends': $(field lanvik-timer Depends)"
! depends_of liblanvik1 | grep -Eiq 'qt|lanvik' ||
  fail "liblanvik1 depends on $(field liblanvik1 Depends)"
depends_of lanvik-timer | grep -q '^libqt6widgets6' || fail "lanvik-timer depends on no Qt Widgets"
# The drop-in library on its own, with no Qt, for whoever builds against
# liblanvik-dev; timer-virtual needs it.
[[ $(field lanvik-timer Depends) == *"lanvik-virtualtimer (= $version)"* ]] ||
  fail "lanvik-timer does not depend on lanvik-virtualtimer of its version: $(field lanvik-timer Depends)"
check_field liblanvik-dev Suggests lanvik-virtualtimer
! depends_of lanvik-virtualtimer | grep -Eiq 'qt|lanvik' ||
  fail "lanvik-virtualtimer depends on $(field lanvik-virtualtimer Depends)"
[ "$(field python3-lanvik Depends)" = "python3:any, liblanvik1 (>= $version)" ] ||
  fail "python3-lanvik depends on $(field python3-lanvik Depends)"

# --- file lists: type and mode, owner, path, link target
lib=./usr/$libdir
doc() { printf '%s\n' "-rw-r--r-- root/root ./usr/share/doc/$1/copyright " \
  "-rw-r--r-- root/root ./usr/share/doc/$1/changelog.gz "; }
man_page() { echo "-rw-r--r-- root/root ./usr/share/man/man${1##*.}/$1.gz "; }
listing() { "$dpkg_deb" -c "${deb[$1]}" | awk '{ print $1, $2, $6, $8 }'; }
files_only() { listing "$1" | grep -v '^d'; }

# The library package holds the library and its documents, nothing more.
expected=$(sort <<EOF
-rw-r--r-- root/root $lib/liblanvik.so.$version 
lrwxrwxrwx root/root $lib/liblanvik.so.1 liblanvik.so.$version
$(doc liblanvik1)
EOF
)
diff -u <(echo "$expected") <(files_only liblanvik1 | sort) || fail "liblanvik1 holds other files"

mapfile -t development <<EOF
lrwxrwxrwx root/root $lib/liblanvik.so liblanvik.so.1
-rw-r--r-- root/root ./usr/include/lanvik.h 
-rw-r--r-- root/root $lib/pkgconfig/lanvik.pc 
-rw-r--r-- root/root $lib/cmake/lanvik/lanvikConfig.cmake 
-rw-r--r-- root/root $lib/cmake/lanvik/lanvikConfigVersion.cmake 
-rw-r--r-- root/root $lib/cmake/lanvik/lanvikTargets.cmake 
$(man_page lanvik.3)
$(for f in cominit comclose getall setall getalarm setalarm getstate lanvik_setstate gettime settime; do
  echo "lrwxrwxrwx root/root ./usr/share/man/man3/$f.3.gz lanvik.3.gz"
done)
$(doc liblanvik-dev)
EOF
expected=$(sort <<EOF
-rw-r--r-- root/root $lib/lanvik/virtualtimer/liblanvik.so.$version 
lrwxrwxrwx root/root $lib/lanvik/virtualtimer/liblanvik.so.1 liblanvik.so.$version
$(man_page lanvik-virtualtimer.7)
$(doc lanvik-virtualtimer)
EOF
)
diff -u <(echo "$expected") <(files_only lanvik-virtualtimer | sort) ||
  fail "lanvik-virtualtimer holds other files"
expected=$(sort <<EOF
$(for f in __init__.py _check.py _error.py _image.py _library.py _port.py _version.py py.typed; do
  echo "-rw-r--r-- root/root ./usr/lib/python3/dist-packages/lanvik/$f "
done)
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/lanvik-$version.dist-info/METADATA 
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/lanvik-$version.dist-info/top_level.txt 
$(doc python3-lanvik)
EOF
)
diff -u <(echo "$expected") <(files_only python3-lanvik | sort) || fail "python3-lanvik holds other files"
mapfile -t timer <<EOF
-rwxr-xr-x root/root ./usr/bin/timer 
-rwxr-xr-x root/root ./usr/bin/timer-virtual 
-rw-r--r-- root/root ./usr/share/applications/timer.desktop 
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/lanvik-timer.svg 
$(man_page timer.1)
$(man_page timer-virtual.1)
$(doc lanvik-timer)
-rw-r--r-- root/root ./usr/share/doc/lanvik-timer/README.md 
-rw-r--r-- root/root ./usr/share/doc/lanvik-timer/docs/hardware.md 
-rw-r--r-- root/root ./usr/share/doc/lanvik-timer/docs/timerctl.md 
-rw-r--r-- root/root ./usr/share/doc/lanvik-timer/docs/timer-events.png 
EOF
[ "$has_timerctl" = 1 ] && timer+=("-rwxr-xr-x root/root ./usr/bin/timerctl " "$(man_page timerctl.1)"
  "-rw-r--r-- root/root ./usr/share/bash-completion/completions/timerctl "
  "-rw-r--r-- root/root ./usr/lib/systemd/system/lanvik-sync-time@.service "
  "-rw-r--r-- root/root ./usr/lib/systemd/system/lanvik-sync-time@.timer ")
expect_entries() {
  local package=$1 contents entry
  shift
  contents=$(listing "$package")
  for entry in "$@"; do
    grep -Fqx -- "$entry" <<<"$contents" || fail "$package lacks '$entry'"
  done
}
expect_entries liblanvik-dev "${development[@]}"
expect_entries lanvik-timer "${timer[@]}"
! listing lanvik-virtualtimer | grep -q "virtualtimer/liblanvik.so " ||
  fail "the drop-in library has a namelink, so it could be linked against"
! listing lanvik-timer | grep -q "liblanvik.so" || fail "lanvik-timer holds a library"
duplicates=$(for package in "${packages[@]}"; do files_only "$package" | awk '{ print $3 }'; done |
  sort | uniq -d)
[ -z "$duplicates" ] || fail "files in more than one package: $duplicates"
for package in "${packages[@]}"; do
  ! listing "$package" | awk '{ print $2 }' | grep -vqx root/root || fail "$package: files not owned by root"
done

# --- unpacked together
root=$scratch/root
for package in "${packages[@]}"; do "$dpkg_deb" -x "${deb[$package]}" "$root"; done
# Each package's copyright file is machine-readable and grants LICENSE's terms.
for package in "${packages[@]}"; do
  "$python" "$(dirname "$0")/check_copyright.py" "$root/usr/share/doc/$package/copyright" \
    "$source_dir/../LICENSE" >/dev/null || fail "$package: its copyright file is wrong as above"
done
# Every relative link of the installed README and guides reaches a file
# installed beside them.
dangling=$("$python" - "$root/usr/share/doc/lanvik-timer" <<'EOF'
import pathlib, re, sys
folder = pathlib.Path(sys.argv[1])
for page in sorted(folder.rglob("*.md")):
    for target in re.findall(r"\]\(([^)#\s]+)[^)]*\)", page.read_text(encoding="utf-8")):
        if not re.match(r"^[a-z][a-z0-9+.-]*:", target) and not (page.parent / target).exists():
            print(f"{page.relative_to(folder)} -> {target}")
EOF
)
[ -z "$dangling" ] || fail "installed guides link to files not installed: $dangling"
real_lib=$(readlink -f "$root/usr/$libdir/liblanvik.so.1")
virtual_dir=$root/usr/$libdir/lanvik/virtualtimer
virtual_lib=$(readlink -f "$virtual_dir/liblanvik.so.1")
! is_virtual_library "$real_lib" || fail "the library in $libdir is the virtual build"
is_virtual_library "$virtual_lib" || fail "the library in lanvik/virtualtimer is not the virtual build"

# The symbols file lists exactly what the library exports, each with its
# version (the node itself as LANVIK_1@LANVIK_1, as dpkg-gensymbols writes
# it), and so does the drop-in.
for library in "$real_lib" "$virtual_lib"; do
  diff -u <(sed -n 's/^ \([^ ]*\) .*/\1/p' "$source_dir/deb/symbols" | sort) \
    <(nm -D --defined-only "$library" |
      awk '{ if ($3 !~ /@/) $3 = $3 "@" $3; sub(/@@/, "@", $3); print $3 }' | sort) ||
    fail "packaging/deb/symbols and the exports of $library differ"
done

programs=(timer)
[ "$has_timerctl" = 1 ] && programs+=(timerctl)
declare -A package_of=([$real_lib]=liblanvik1 [$virtual_lib]=lanvik-virtualtimer)
for program in "${programs[@]}"; do package_of[$root/usr/bin/$program]=lanvik-timer; done

# No run path: one left from the build tree would reach the build's library.
for elf in "${!package_of[@]}"; do
  ! readelf -d "$elf" | grep -Eq '\((RPATH|RUNPATH)\)' || fail "$elf has a run path"
done

# Every library a binary names is in its package's Depends, through the
# Debian package that holds it; liblanvik.so.1 through liblanvik1.
needed=()  # "elf soname path", for every library a binary names
for elf in "${!package_of[@]}"; do
  loaded=$(LD_LIBRARY_PATH=$root/usr/$libdir ldd "$elf")
  while read -r soname; do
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
  if [ "$soname" = liblanvik.so.1 ]; then
    holder=liblanvik1
  else
    holder=
    while read -r candidate; do
      holder=${owner_of[$candidate]:-}
      [ -n "$holder" ] && break
    done < <(candidates "$path")
    [ -n "$holder" ] || fail "no Debian package holds $path"
  fi
  depends_of "${package_of[$elf]}" | grep -qx "${holder%%:*}" ||
    fail "${elf#"$root"} needs $soname from $holder, which ${package_of[$elf]}'s Depends lacks"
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

# --- manual pages: each renders without a warning from man or groff, under
# its own name, and timerctl's has a subsection for every command the
# installed timerctl lists.
render() { MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$1" 2>"$scratch/man.err"; }
declare -A page_name=([man1/timer.1.gz]=timer [man1/timer-virtual.1.gz]=timer-virtual
  [man3/lanvik.3.gz]=lanvik [man7/lanvik-virtualtimer.7.gz]=lanvik-virtualtimer)
[ "$has_timerctl" = 1 ] && page_name[man1/timerctl.1.gz]=timerctl
for page in "${!page_name[@]}"; do
  text=$(render "$root/usr/share/man/$page") || fail "man cannot render $page"
  [ ! -s "$scratch/man.err" ] || fail "man warns about $page: $(cat "$scratch/man.err")"
  grep -Eq "^NAME$" <<<"$text" && grep -Eq "^       ${page_name[$page]}(,| +- +[a-z])" <<<"$text" ||
    fail "$page has no NAME line for ${page_name[$page]}:"$'\n'"$text"
done
# man finds lanvik(3) under each function's name.
for function in cominit comclose getall setall getalarm setalarm getstate lanvik_setstate gettime settime; do
  MANPATH=$root/usr/share/man MANWIDTH=80 man 3 "$function" 2>/dev/null | grep -q '^LANVIK(3)' ||
    fail "man 3 $function does not show lanvik(3)"
done
if [ "$has_timerctl" = 1 ]; then
  on_virtual=(LD_LIBRARY_PATH="$virtual_dir" LANVIK_VIRTUALTIMER_STATE="$scratch/virtualtimer.state"
    XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config")
  resolved=$(resolved_lanvik "${on_virtual[@]}" "$root/usr/bin/timerctl") || true
  [ "$resolved" = "$virtual_lib" ] || fail "timerctl would load ${resolved:-nothing}, not the virtual library"
  commands=$(env "${on_virtual[@]}" "$root/usr/bin/timerctl" --help |
    sed -n '/^Subcommands:$/,/^$/{s/^  \([a-z][a-z-]*\) .*/\1/p}')
  [ "$(wc -l <<<"$commands")" -ge 4 ] || fail "timerctl --help lists the commands '$commands'"
  manual=$(render "$root/usr/share/man/man1/timerctl.1.gz")
  for command in $commands; do
    grep -q "^   $command - " <<<"$manual" || fail "timerctl(1) has no subsection for $command"
  done
fi

# --- building against liblanvik-dev: through pkg-config, which names the
# real prefix (/usr) and so is read with the root as its sysroot, and
# through the CMake package, which finds the root from its own place.
pc_file=$root/usr/$libdir/pkgconfig/lanvik.pc
grep -qx 'prefix=/usr' "$pc_file" || fail "lanvik.pc does not name the prefix /usr: $(cat "$pc_file")"
flags=$(PKG_CONFIG_LIBDIR=$root/usr/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root \
  PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 \
  "$pkg_config" --cflags --libs lanvik) || fail "pkg-config does not read lanvik.pc"
read -r -a flags <<<"$flags"
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic "$examples/read_clock.c" "${flags[@]}" \
  -o "$scratch/read_clock_pkgconfig" || fail "the C example does not build through pkg-config"
"$cmake" -S "$examples" -B "$scratch/cmake-build" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
  -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_SKIP_RPATH=ON \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/cmake-configure.log" ||
  fail "the example project does not configure (see $scratch/cmake-configure.log)"
found=$(sed -n 's/^lanvik_DIR:PATH=//p' "$scratch/cmake-build/CMakeCache.txt")
[ "$(readlink -f "$found")" = "$(readlink -f "$root/usr/$libdir/cmake/lanvik")" ] ||
  fail "find_package found lanvik in $found, not in the unpacked packages"
"$cmake" --build "$scratch/cmake-build" >"$scratch/cmake-build.log" ||
  fail "the example project does not build (see $scratch/cmake-build.log)"
for program in read_clock_pkgconfig cmake-build/read_clock; do
  resolved=$(resolved_lanvik LD_LIBRARY_PATH="$root/usr/$libdir" "$scratch/$program") || true
  [ "$resolved" = "$real_lib" ] || fail "$program links to '$resolved', not the packaged library"
done

# The Python package as installed, on the packaged drop-in library: it loads
# the library and finds every function, setstate by its version. No exchange.
PYTHONPATH=$root/usr/lib/python3/dist-packages LD_LIBRARY_PATH=$virtual_dir PYTHONDONTWRITEBYTECODE=1 \
  "$python" -c '
import importlib.metadata, sys, lanvik
from lanvik import _library
assert lanvik.__file__.startswith(sys.argv[1]), lanvik.__file__
assert lanvik.__version__ == importlib.metadata.version("lanvik") == sys.argv[2], lanvik.__version__
assert len(_library._load()) == 10' "$root/usr/lib/python3/dist-packages" "$version" ||
  fail "the packaged Python package does not load the packaged library"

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

for package in "${packages[@]}"; do
  echo "ok: $(basename "${deb[$package]}"), Depends: $(field "$package" Depends)"
done
