#!/usr/bin/env bash
# The nightly clock sync's service and timer as systemd reads them where
# they are installed: from the build tree (cmake --install of the program,
# under /usr/local) and from the package (lanvik-timer's .deb, under /usr).
# Both units pass systemd-analyze verify for COM1's instance, the service
# naming the timerctl installed beside it; it waits for the computer's clock
# only by ordering and refuses one not synchronised; the timer is installed
# disabled, so only its [Install] section says where enabling puts it.
#
# systemd_units_test.sh tree BUILD CMAKE SYSTEMD_ANALYZE SCRATCH
# systemd_units_test.sh package DEB_FOLDER DPKG_DEB SYSTEMD_ANALYZE SCRATCH
set -euo pipefail
source "$(dirname "$0")/lanvik_test_lib.sh"

from=$1 source=$2 tool=$3 analyze=$4 scratch=$5
need_tool systemd-analyze "$analyze"
rm -rf "$scratch"
root=$scratch/root
mkdir -p "$root"
if [ "$from" = tree ]; then
  prefix=/usr/local
  DESTDIR=$root "$tool" --install "$source" --prefix "$prefix" --component program \
    >"$scratch/install.log" 2>&1 || fail "cmake --install failed (see $scratch/install.log)"
else
  need_tool dpkg-deb "$tool"
  prefix=/usr
  debs=("$source"/lanvik-timer_*.deb)
  [ -f "${debs[0]}" ] || fail "no lanvik-timer package in $source"
  "$tool" -x "${debs[0]}" "$root"
fi

units=$root$prefix/lib/systemd/system
service=$units/lanvik-sync-time@.service
timer=$units/lanvik-sync-time@.timer
[ -f "$service" ] && [ -f "$timer" ] || fail "the units are not in $prefix/lib/systemd/system"
program=$prefix/bin/timerctl
[ -x "$root$program" ] || fail "no $program installed beside the units"
grep -qx "ExecStart=$program sync-time --port %i --retry 3 --require-synced" "$service" ||
  fail "the service does not run $program sync-time with --retry and --require-synced: $(grep ExecStart "$service")"
grep -qx 'SupplementaryGroups=dialout' "$service" || fail "the service's user is not in dialout"
grep -qx 'After=time-sync.target' "$service" || fail "the service is not ordered after time-sync.target"
! grep -Eq '^(Wants|Requires)=.*time-sync.target' "$service" ||
  fail "the service pulls time-sync.target in, which only the services that synchronise may"
grep -Eqx 'TimeoutStartSec=[0-9]+' "$service" || fail "the service has no start timeout"
grep -qx 'WantedBy=timers.target' "$timer" || fail "the timer has no [Install]"

# Verified as installed, the program at the place the service names it
# within this root.
check=$scratch/verify
mkdir -p "$check"
cp "$service" "$timer" "$check"/
sed -i "s|^ExecStart=$program |ExecStart=$root$program |" "$check"/lanvik-sync-time@.service
# --man=no: the page is installed under the root, not where man looks.
(cd "$check" && "$analyze" verify --man=no ./lanvik-sync-time@1.service ./lanvik-sync-time@1.timer) \
  >"$scratch/verify.out" 2>&1 || fail "systemd-analyze verify: $(cat "$scratch/verify.out")"
[ ! -s "$scratch/verify.out" ] || fail "systemd-analyze verify warns: $(cat "$scratch/verify.out")"
echo "ok: lanvik-sync-time@1.service and .timer from the $from pass systemd-analyze verify"
