#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: in the normal build
# (build/), then in the sanitizer build (build-asan/), then each fuzz target briefly
# (build-fuzz/, clang). Every build is incremental, so a second run only builds what
# changed. FUZZ_SECONDS sets the time of each fuzz target (0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
scripts/build.sh
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)")
scripts/sanitize.sh
fuzz_seconds="${FUZZ_SECONDS:-30}"
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz/run.sh -t "$fuzz_seconds" -j "$(nproc)"
fi
