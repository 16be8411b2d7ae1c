#!/usr/bin/env bash
# hardening-check on every ELF file in the five packages packaging_deb
# built: each is a position-independent executable or library, has the
# stack protector and fortified libc calls, and read-only relocations bound
# at start (RELRO, BIND_NOW), as dpkg-buildflags' flags make them.
#
# hardening_test.sh DEB_FOLDER HARDENING_CHECK DPKG_DEB DEB_BUILDFLAGS CXXFLAGS
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

debs=$1 hardening_check=$2 dpkg_deb=$3 deb_buildflags=$4 cxxflags=$5
need_tool hardening-check "$hardening_check"
need_tool dpkg-deb "$dpkg_deb"
if [ "$deb_buildflags" != ON ]; then
  echo "skipped: this tree is not built with dpkg-buildflags' flags (-DLANVIK_DEB_BUILDFLAGS=ON)" >&2
  exit 77
fi
mapfile -t packages < <(find "$debs" -maxdepth 1 -name '*.deb' | sort)
[ "${#packages[@]}" -eq 5 ] || fail "not five packages in $debs: ${packages[*]}"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for package in "${packages[@]}"; do "$dpkg_deb" -x "$package" "$root"; done
elves=()
while IFS= read -r -d '' file; do
  [ "$(od -An -tx1 -N4 "$file")" = " 7f 45 4c 46" ] && elves+=("$file")
done < <(find "$root" -type f -print0 | sort -z)
# The library and the drop-in library, timer and timerctl.
[ "${#elves[@]}" -ge 4 ] || fail "only ${#elves[@]} ELF files in the packages: ${elves[*]}"

# Control-flow protection is asked for only where dpkg-buildflags gives it
# (-fcf-protection; Debian 12's does not).
common=()
[[ $cxxflags == *-fcf-protection* ]] || common+=(--nocfprotection)
for elf in "${elves[@]}"; do
  options=("${common[@]}")
  # _FORTIFY_SOURCE checks a call where the compiler knows the buffer's
  # size. The C++ library's containers copy with sizes known only at run
  # time, through memcpy, memmove and memset, which hardening-check then
  # counts as unprotected; and a read() into a buffer the compiler proves
  # large enough is the plain call, nothing left to check at run time. A
  # binary whose only such calls are these has nothing left to fortify.
  report=$("$hardening_check" --verbose "${options[@]}" "$elf" || true)
  if grep -q 'Fortify Source functions: no, only unprotected' <<<"$report" &&
    ! sed -n 's/^\tunprotected: //p' <<<"$report" | grep -vqxE 'memcpy|memmove|memset|read'; then
    options+=(--nofortify)
  fi
  "$hardening_check" "${options[@]}" "$elf" || fail "hardening-check finds the above"
done
echo "ok: hardening-check passes on ${elves[*]#"$root"}"
