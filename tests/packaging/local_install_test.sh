#!/usr/bin/env bash
# The build tree's Python package installed at /usr/local, as
# docs/building.md has it, into a scratch root (DESTDIR): it lands in a
# folder of a python3's search path (the one the build found, else the
# system's), where importlib.metadata sees its version. (The units there
# are systemd_units_test.sh's.)
#
# local_install_test.sh BUILD SCRATCH PYTHON CMAKE VERSION
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

build=$1 scratch=$2 python=$3 cmake=$4 version=$5
need_tool python3 "$python"
rm -rf "$scratch"
mkdir -p "$scratch"
root=$scratch/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr/local --component python \
  >"$scratch/install.log" || fail "the install failed (see $scratch/install.log)"

package=$(find "$root/usr/local" -name __init__.py -path '*/lanvik/__init__.py' -printf '%h\n')
[ -n "$package" ] || fail "the install put no Python package under /usr/local"
folder=$(dirname "${package#"$root"}")
# The interpreter the build found, or the system's (see python/CMakeLists.txt).
searched_by=""
for candidate in "$python" /usr/bin/python3; do
  if [ -x "$candidate" ] && "$candidate" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$folder"; then
    searched_by=$candidate
    python=$candidate
    break
  fi
done
[ -n "$searched_by" ] || fail "the Python package went to $folder, which no python3 here searches"
PYTHONPATH=$root$folder PYTHONDONTWRITEBYTECODE=1 "$python" -c '
import importlib.metadata, sys, lanvik
assert lanvik.__file__.startswith(sys.argv[1]), lanvik.__file__
assert importlib.metadata.version("lanvik") == lanvik.__version__ == sys.argv[2]' "$root$folder" "$version" ||
  fail "the installed Python package is not lanvik $version with its metadata"
echo "ok: the Python package in $folder, on $searched_by's path"
