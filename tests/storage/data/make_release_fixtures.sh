#!/usr/bin/env bash
# Writes a test data file and a history with vantrel-cli itself, through the fake tools, for
# the fixtures that prove one file format on every release:
#   make_release_fixtures.sh VANTREL_CLI OUT_FOLDER NAME
# gives OUT_FOLDER/NAME.vnq and OUT_FOLDER/NAME-history.db. Run it with the build of each
# Debian release; the tests open every release's pair.
set -euo pipefail
cli=$(realpath "$1")
out=$(realpath "$2")
name=$3
support=$(realpath "$(dirname "$0")/../../support")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/ping" "$tmp/config" "$tmp/system/Vantrel"
printf '[provider]\nhop=false\n' >"$tmp/system/Vantrel/vantrel.conf"
printf 'default via 192.0.2.1 dev eth0 \n' >"$tmp/route.txt"
# Ten pings each; the Remote side loses its 4th and 9th.
printf 'out PING 192.0.2.1 (192.0.2.1) 56(84) bytes of data.\nreplies count 0.612\n' \
  >"$tmp/ping/192.0.2.1.scenario"
printf '%s\n' 'out PING www.google.com (192.0.2.80) 56(84) bytes of data.' 'replies 3 21.4' \
  'losses 1' 'replies 4 23.8' 'losses 1' 'replies 1 22.1' >"$tmp/ping/www.google.com.scenario"
PATH="$support:$PATH" FAKEPING_DIR="$tmp/ping" FAKEIP_DIR="$tmp" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CONFIG_DIRS="$tmp/system" XDG_DATA_HOME="$tmp/data" \
  "$cli" run --level very-fast --save "$out/$name.vnq" >/dev/null
cp "$tmp/data/Vantrel/history.db" "$out/$name-history.db"
echo "wrote $out/$name.vnq and $out/$name-history.db"
