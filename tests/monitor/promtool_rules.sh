#!/usr/bin/env bash
# The alert rules through Prometheus's own checker: "check" for their syntax and
# expressions, "test" for what they do on the series of tests/monitor/data. Skipped (77)
# with the reason when promtool is missing.
set -euo pipefail
mode="$1" rules="$2" tests="$3"
if ! command -v promtool >/dev/null; then
  echo "SKIP: no promtool (Debian package prometheus; scripts/deps.sh --tests)"
  exit 77
fi
case "$mode" in
  check) exec promtool check rules "$rules" ;;
  test) cd "$(dirname "$tests")" && exec promtool test rules "$(basename "$tests")" ;;
esac
