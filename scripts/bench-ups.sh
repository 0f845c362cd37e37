#!/usr/bin/env bash
# Times the whole UPS path on loopback with the real NUT daemons, lullhost-ups, Lullhost and
# plink against three simulated hosts: from the dummy UPS reporting on battery (upssched's delay
# 0) to every VM suspended and every host in maintenance mode, and from line power back to every
# VM running again (Lullhost/ups/test/ups_bench.py). Needs root; builds the default
# configuration and uses the loopback sshd (started here, stopped again afterwards; run it under
# flock /tmp/lullhost-e2e.lock where other runs share that sshd).
# Usage: scripts/bench-ups.sh [VMS_PER_HOST [SUSPEND_DELAY [HOSTS FILE OPTIONS]]]
#   default: 10 VMs per host, no delay, "-fast -parallel 10"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

[ "$(id -u)" -eq 0 ] || { echo "bench-ups.sh: run as root" >&2; exit 1; }
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target Lullhost >/dev/null

trap 'bash "$root/scripts/test-sshd.sh" stop >/dev/null || true' EXIT
bash scripts/test-sshd.sh start >/dev/null
LULLHOST=$root/build/default/Lullhost/Lullhost LULLHOST_UPS_BUILD=$root/build/default/Lullhost/ups \
  ESXI_SIM=$root/tools/esxi-sim python3 Lullhost/ups/test/ups_bench.py "$@"
