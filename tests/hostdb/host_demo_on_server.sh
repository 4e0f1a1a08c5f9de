#!/usr/bin/env bash
# The reference host on the server, end to end: the runner loads the demo
# data into a fresh database, the host logs a demo user in over a QPSQL
# connection and hands the session to the plug-in, which reads and deletes
# the hand-off rows. Exits 77 (skipped) when no server is configured.
#   host_demo_on_server.sh RUNNER HOST_DEMO
set -euo pipefail
if [ -z "${VEN111_PG_CONNINFO:-}" ]; then
  echo "No PostgreSQL server configured (VEN111_PG_CONNINFO)"
  exit 77
fi
runner=$1
host=$2
db="ven111_host_demo_$$"
psql "$VEN111_PG_CONNINFO" -qc "CREATE DATABASE $db"
trap 'psql "$VEN111_PG_CONNINFO" -qc "DROP DATABASE IF EXISTS $db WITH (FORCE)"' EXIT
conninfo="$VEN111_PG_CONNINFO dbname=$db" # a keyword given twice: the last one counts

"$runner" demo-db --pg "$conninfo" --entries 2000 >/dev/null
out=$("$host" --pg "$conninfo" --headless --user VENDAS --company 2 --language 3 2>&1)
echo "$out"
grep -q "language: 3 (English)" <<<"$out"
grep -q "company:  2 Frigorífico São Jorge Ltda" <<<"$out"
grep -q "user:     VENDAS" <<<"$out"
grep -q "session rows left for the plug-in: 0" <<<"$out"

# A wrong password: a readable refusal that does not show it.
if out=$("$host" --pg "$conninfo" --headless --user VENDAS --password S3nhaErrada99 2>&1); then
  echo "a wrong password logged in" >&2
  exit 1
fi
echo "$out"
grep -q "password authentication failed" <<<"$out"
if grep -q "S3nhaErrada99" <<<"$out"; then
  echo "the refusal shows the password" >&2
  exit 1
fi
