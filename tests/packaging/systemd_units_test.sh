#!/usr/bin/env bash
# The nightly clock sync's service and timer as systemd reads them: both
# pass systemd-analyze verify for COM1's instance, with the program they
# name put where it is installed; the timer is installed disabled, so only
# its [Install] section says where enabling puts it.
#
# systemd_units_test.sh UNIT_FOLDER TIMERCTL SYSTEMD_ANALYZE SCRATCH
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

units=$1 timerctl=$2 analyze=$3 scratch=$4
need_tool systemd-analyze "$analyze"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$units"/lanvik-sync-time@.service "$units"/lanvik-sync-time@.timer "$scratch"/
grep -qx 'ExecStart=/usr/bin/timerctl sync-time --port %i --retry 3' "$scratch"/lanvik-sync-time@.service ||
  fail "the service does not run the installed timerctl's sync-time with --retry"
grep -qx 'SupplementaryGroups=dialout' "$scratch"/lanvik-sync-time@.service ||
  fail "the service's user is not in dialout"
grep -qx 'WantedBy=timers.target' "$scratch"/lanvik-sync-time@.timer || fail "the timer has no [Install]"
sed -i "s|/usr/bin/timerctl|$timerctl|" "$scratch"/lanvik-sync-time@.service
# --man=no: the page is installed with the package, not in this tree.
(cd "$scratch" && "$analyze" verify --man=no ./lanvik-sync-time@1.service ./lanvik-sync-time@1.timer) \
  >"$scratch/verify.out" 2>&1 || fail "systemd-analyze verify: $(cat "$scratch/verify.out")"
[ ! -s "$scratch/verify.out" ] || fail "systemd-analyze verify warns: $(cat "$scratch/verify.out")"
echo "ok: lanvik-sync-time@1.service and .timer pass systemd-analyze verify"
