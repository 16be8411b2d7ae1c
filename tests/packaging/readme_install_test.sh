#!/usr/bin/env bash
# The README's install lines as a user types them, on the packages
# packaging_deb built: each `sudo apt install` line of its Installing block,
# run from a folder laid out as scripts/build-debs leaves it, must be one
# that apt can carry out (apt-get install -s: a simulation, nothing is
# installed). Every package the build makes is on some line.
#
# readme_install_test.sh DEB_FOLDER README SCRATCH
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

debs=$1 readme=$2 scratch=$3
need_tool apt-get "$(command -v apt-get || true)"
rm -rf "$scratch"
mkdir -p "$scratch/build-deb"
ln -s "$(readlink -f "$debs")" "$scratch/build-deb/package"

# The block under "## Installing" that runs scripts/build-debs.
mapfile -t lines < <(awk '/^## Installing/ { section = 1; next } /^## / { section = 0 }
  section && /^```sh$/ { block = 1; next } block && /^```$/ { exit } block' "$readme")
[ "${#lines[@]}" -ge 3 ] && [ "${lines[0]}" = scripts/build-debs ] ||
  fail "no install block under '## Installing' in $readme: ${lines[*]}"

# sudo apt install, simulated: apt-get's -s needs no root and changes nothing.
sudo() {
  [ "$1 $2" = "apt install" ] || fail "the README runs 'sudo $*', not sudo apt install"
  shift 2
  apt-get install -s -o Debug::NoLocking=1 "$@" >"$scratch/apt.out" 2>&1
}
named=()
cd "$scratch"
for line in "${lines[@]:1}"; do
  [ -n "$line" ] || continue
  if [[ $line == "sudo apt install "* ]]; then
    # As the shell reads the line: the globs expanded, the comment dropped.
    arguments=${line#sudo apt install }
    eval "words=(${arguments%%#*})"
    for word in "${words[@]}"; do
      [ -e "$word" ] || fail "'$line' names $word, which the build did not make"
      named+=("$(basename "$word")")
    done
  fi
  eval "$line" || fail "'$line' fails: $(cat "$scratch/apt.out")"
  echo "ok: $line"
done
for deb in "$debs"/*.deb; do
  printf '%s\n' "${named[@]}" | grep -qx "$(basename "$deb")" ||
    fail "no install line names $(basename "$deb")"
done
