#!/usr/bin/env bash
# Stops the server that support_server_start.sh started and removes its folder.
#
# usage: support_server_stop.sh STATE_FILE
set -uo pipefail

state_file="$1"
[ -f "$state_file" ] || exit 0

setting() { sed -n "s/^$1=//p" "$state_file" | head -n 1; }
base="$(setting base)"
bin_dir="$(setting bin_dir)"
os_user="$(setting os_user)"

case "$base" in
  */vantrel-pg.*) ;;
  *) echo "state file names no server folder: $state_file" >&2; rm -f "$state_file"; exit 1 ;;
esac

if [ -d "$base/data" ]; then
  cd "$base"
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$os_user" -- "$bin_dir/pg_ctl" -D "$base/data" -m immediate -w -t 60 stop >/dev/null
  else
    "$bin_dir/pg_ctl" -D "$base/data" -m immediate -w -t 60 stop >/dev/null
  fi
  cd /
fi
rm -rf "$base"
rm -f "$state_file"
