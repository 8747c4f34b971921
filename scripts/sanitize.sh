#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (configured once, then incrementally) and runs the suites that can find a memory fault in
# our code there: all but the package checks and the suites of layouts and screenshots,
# which the normal build runs. Any sanitizer report fails the run, also one from a child
# process whose own test passed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-asan"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=ON \
    -DVANTREL_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "$(nproc)"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Reports go to files, one per process, so none is lost in a child's output.
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
skip='^(packaging_.*|tst_file_argument|tst_window_layout|tst_window_insight|tst_resultchart)$'
(cd "$build" && ctest --output-on-failure --timeout 900 -j "$(nproc)" -E "$skip") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "== $f" >&2
    head -60 "$f" >&2
  done
  status=1
fi
exit "$status"
