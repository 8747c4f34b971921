#!/usr/bin/env bash
# Starts a private PostgreSQL server for the version check tests: a fresh cluster in a
# temporary folder, a unix socket in that folder and a free loopback port, password
# (SCRAM) login over TCP for the test account, the product table loaded from an SQL file.
# Writes what the tests need to STATE_FILE; support_server_stop.sh removes it all.
#
# usage: support_server_start.sh STATE_FILE SQL_FILE POSTGRESQL_BIN_DIR
set -euo pipefail

# Absolute paths: the script changes folder below.
state_file="$(realpath -m "$1")"
sql_file="$(realpath "$2")"
bin_dir="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"

admin_role="vantrel_admin"
test_role="vantrel_test"
database="supporto"
empty_database="vuoto"

# What an interrupted earlier run left behind.
"$here/support_server_stop.sh" "$state_file"

# PostgreSQL refuses to run as root: the server then runs as an unprivileged account.
os_user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  if id postgres >/dev/null 2>&1; then os_user=postgres; else os_user=nobody; fi
fi
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$os_user" -- "$@"; else "$@"; fi
}

base="$(mktemp -d "${TMPDIR:-/tmp}/vantrel-pg.XXXXXX")"
chmod 700 "$base"
[ "$(id -u)" -eq 0 ] && chown "$os_user" "$base"
data="$base/data"
socket_dir="$base/socket"
log="$base/server.log"
started=""

fail_cleanup() {
  status=$?
  if [ -n "$started" ]; then
    as_server "$bin_dir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  [ -f "$log" ] && sed 's/^/server: /' "$log" >&2
  rm -rf "$base"
  rm -f "$state_file"
  exit "$status"
}
trap fail_cleanup ERR INT TERM

# The server's account must be able to stand in its working folder.
cd "$base"
as_server mkdir -m 700 "$socket_dir"
as_server "$bin_dir/initdb" -D "$data" -U "$admin_role" --no-locale -E UTF8 --no-sync \
  --auth-local=trust --auth-host=scram-sha-256 >"$base/initdb.log"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

port=""
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 40000))
  port_in_use "$candidate" && continue
  if as_server "$bin_dir/pg_ctl" -D "$data" -l "$log" -w -t 60 start -o \
    "-p $candidate -k $socket_dir -c listen_addresses=127.0.0.1 -c fsync=off" >/dev/null; then
    port="$candidate"
    break
  fi
  # Another program took the port between the check and the start: try another one.
  grep -q 'could not bind\|Address already in use' "$log" || false
done
[ -n "$port" ] || { echo "no free loopback port found" >&2; false; }
started=yes

# A fresh password per run, set through a psql variable so that it is quoted properly.
password="$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
psql_admin() {
  as_server env PGCLIENTENCODING=UTF8 "$bin_dir/psql" -X -q -v ON_ERROR_STOP=1 \
    -h "$socket_dir" -p "$port" -U "$admin_role" "$@"
}
psql_admin -d postgres -v password="$password" <<SQL
CREATE ROLE $test_role LOGIN PASSWORD :'password';
CREATE DATABASE $database;
CREATE DATABASE $empty_database;
SQL
psql_admin -d "$database" <"$sql_file"
psql_admin -d "$database" -c "GRANT SELECT ON prodotti TO $test_role;"

umask 077
cat >"$state_file.tmp" <<STATE
[server]
base=$base
bin_dir=$bin_dir
os_user=$os_user
port=$port
socket_dir=$socket_dir
database=$database
empty_database=$empty_database
user=$test_role
password=$password
STATE
mv "$state_file.tmp" "$state_file"
echo "PostgreSQL for the version check tests: 127.0.0.1:$port, socket $socket_dir"
