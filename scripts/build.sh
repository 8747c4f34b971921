#!/usr/bin/env bash
# Configures once and builds incrementally into build/.
#   build.sh [--programs|--tests] [CMAKE_OPTION...]
# --programs (start.sh) builds only Vantrel and vantrel-cli; a build/ it configures leaves the
# test suites out, so nobody who only wants the window waits for them or hears about their
# tools. --tests (the default, test.sh) builds everything, the suites included, turning them on
# in a build/ that start.sh made.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=tests
case "${1:-}" in
  --programs) mode=programs; shift ;;
  --tests) shift ;;
esac
build_type="${BUILD_TYPE:-RelWithDebInfo}"
if [ "$mode" = programs ]; then
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" -DVANTREL_TESTS=OFF "$@"
  fi
  cmake --build build --parallel "$(nproc)" --target Vantrel vantrel-cli
  exit 0
fi
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" "$@"
elif grep -qx 'VANTREL_TESTS:BOOL=OFF' build/CMakeCache.txt; then
  cmake -S . -B build -DVANTREL_TESTS=ON "$@"
fi
cmake --build build --parallel "$(nproc)"
