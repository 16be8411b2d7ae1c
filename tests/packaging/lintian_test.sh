#!/usr/bin/env bash
# lintian on the five packages packaging_deb built: no error, and no
# warning but those the README lists as kept, with why.
#
# lintian_test.sh DEB_FOLDER LINTIAN
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

debs=$1 lintian=$2
need_tool lintian "$lintian"
mapfile -t packages < <(find "$debs" -maxdepth 1 -name '*.deb' | sort)
[ "${#packages[@]}" -eq 5 ] || fail "not five packages in $debs: ${packages[*]}"

# Kept, as the README says:
#   maintscript-calls-ldconfig: CPack writes postinst and postrm scripts that
#     run ldconfig for a library under /usr/lib, beside the ldconfig trigger.
kept=maintscript-calls-ldconfig
"$lintian" --fail-on error,warning --suppress-tags "$kept" --tag-display-limit 0 "${packages[@]}" ||
  fail "lintian reports the above"
echo "ok: lintian finds nothing new in ${packages[*]##*/}"
