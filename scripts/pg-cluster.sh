#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: a fresh cluster in a folder of
# its own, reachable only through a Unix socket in that folder (no TCP), run
# by an unprivileged account (initdb refuses root).
#
#   scripts/pg-cluster.sh start DIR   creates and starts the cluster, prints
#                                     its administrator's conninfo
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR
#
# The administrator "ven111" logs in through the socket without a password:
# only the cluster's owner (and root) can enter the folder. Every other role
# needs its password (scram-sha-256).
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
dir=$2

bindir=$(find /usr/lib/postgresql -maxdepth 2 -type d -name bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server programs not found (Debian package postgresql)" >&2
  exit 1
fi

# Root runs the server programs as the postgres account.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  as_owner=(runuser -u "$owner" --)
fi

case "$command" in
start)
  mkdir -p "$dir"
  chmod 700 "$dir"
  [ ${#as_owner[@]} -eq 0 ] || chown "$owner" "$dir"
  "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U ven111 --encoding=UTF8 --locale=C.UTF-8 \
    --auth=trust --no-instructions >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  cat >"$dir/data/pg_hba.conf" <<'EOF'
local all ven111 trust
local all all    scram-sha-256
EOF
  # A throw-away cluster: durability is not wanted, speed is.
  cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = 5432
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
EOF
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "host=$dir port=5432 user=ven111 dbname=postgres"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  usage
  ;;
esac
