#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: in the normal build
# (build/), then in the sanitizer build (build-asan/), then each fuzz target briefly
# (build-fuzz/, clang). Every build is incremental, so a second run only builds what
# changed. FUZZ_SECONDS sets the time of each fuzz target (0 skips them). A failing stage
# ends the run, and the stages after it are named as not run.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${FUZZ_SECONDS:-30}"

names=("installing packages" "build" "tests" "sanitizer build and tests")
commands=("scripts/deps.sh --tests" "scripts/build.sh --tests"
          "cd build && ctest --output-on-failure --timeout 600 -j $(nproc)" "scripts/sanitize.sh")
if [ "$fuzz_seconds" -gt 0 ]; then
  names+=("fuzzing")
  commands+=("fuzz/run.sh -t $fuzz_seconds -j $(nproc)")
fi

for ((i = 0; i < ${#names[@]}; i++)); do
  echo "== test.sh: ${names[i]}"
  status=0
  (eval "${commands[i]}") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "test.sh: stopped: ${names[i]} failed (exit status $status)." >&2
    skipped=$(printf '%s, ' "${names[@]:i+1}")
    [ -z "$skipped" ] || echo "test.sh: not run: ${skipped%, }." >&2
    exit "$status"
  fi
done
[ "$fuzz_seconds" -gt 0 ] || echo "test.sh: fuzzing not run (FUZZ_SECONDS=0)"
echo "test.sh: every stage passed"
