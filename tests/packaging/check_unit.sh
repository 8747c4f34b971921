#!/usr/bin/env bash
# The monitor's systemd unit: systemd-analyze verify finds nothing to say, and its offline
# security review rates it at most EXPOSURE (tenths: 20 is 2.0 of 10). The unit checked names the program in
# the build folder, so verify can see that it exists. Skipped (77) with the reason when
# systemd-analyze is missing.
set -euo pipefail
unit="$1"
exposure="$2"
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: no systemd-analyze (Debian package systemd)"
  exit 77
fi
out="$(systemd-analyze verify "$unit" 2>&1)" || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "systemd-analyze verify: $out"
  exit 1
fi
systemd-analyze security --offline=true --threshold="$exposure" "$unit" | tail -1
