#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vantrel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --programs
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Vantrel on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/src/app/Vantrel
fi
exec build/src/app/Vantrel
