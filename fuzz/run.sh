#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (once; later runs build only what
# changed) and runs each for a bounded time on its corpus:
#   fuzz/run.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
# Targets: pingline runoutput gateway testdatafile nqconfig watchminutes (all by default). The corpus of each
# target grows in build-fuzz/corpus/TARGET across runs, starting from seeds made from the
# captured fixtures. A finding is kept in build-fuzz/findings/TARGET/ and fails the run.
# Executions and seconds of every run are added up in build-fuzz/totals.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-fuzz"
seconds=20
parallel=1
while getopts "t:j:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) parallel="$OPTARG" ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(pingline runoutput gateway testdatafile nqconfig watchminutes)

# Debian's clang and its runtimes (libFuzzer, sanitizers): clang, libclang-rt-dev.
cc="${VANTREL_FUZZ_CXX:-$(command -v clang++ || true)}"
if [ -z "$cc" ]; then
  echo "fuzz/run.sh: clang++ is missing (Debian packages: clang libclang-rt-dev)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cc" \
    -DVANTREL_FUZZ=ON -DVANTREL_BENCHMARKS=OFF
fi
cmake --build "$build" --target vantrel_fuzzers --parallel "$(nproc)"

# Leaks are reported by libFuzzer's own check; Qt's and the system libraries' start-up
# allocations that live until exit are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local target="$1"
  local binary="$build/fuzz/fuzz_$target"
  local corpus="$build/corpus/$target"
  local findings="$build/findings/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" -dict="$root/fuzz/dict/$target.dict" \
    "$corpus" "$build/fuzz/seeds/$target" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target $seconds ${runs:-0} $status" >>"$build/totals.txt"
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target: FINDING (exit $status), see $log and $findings/" >&2
    tail -40 "$log" >&2
    return 1
  fi
  echo "fuzz_$target: ${runs:-0} executions in ${seconds}s, no finding"
}
export -f run_one
export build root seconds

mkdir -p "$build/logs"
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@" >"$build/logs/{}.result" 2>&1; echo $? >>"$build/logs/{}.result"' _ {} || true

passed=0
failed=0
for target in "${targets[@]}"; do
  result="$build/logs/$target.result"
  head -n -1 "$result"
  if [ "$(tail -1 "$result")" = "0" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
# Totals over every run so far: target, seconds, executions.
awk '{ s[$1] += $2; r[$1] += $3 } END { for (t in s) printf "fuzz_%s total: %d s, %d executions\n", t, s[t], r[t] }' \
  "$build/totals.txt" | sort
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
