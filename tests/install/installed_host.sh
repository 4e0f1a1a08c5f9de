#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs what was
# installed there: the reference host must load the plug-in of that prefix
# (nothing of the build tree), and the runner write the demo report.
#   installed_host.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/ven111-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/host-demo bin/ven111 share/ven111/hostdb/schema.sql share/ven111/hostdb/indexes.sql \
            share/ven111/hostdb/session.sql share/ven111/hostdb/postgres/host.sql; do
  if [ ! -f "$prefix/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done
plugin=$(find "$prefix" -name libven111.so)
if [ -z "$plugin" ] || [ "$(dirname "$plugin")" = "$prefix/bin" ]; then
  echo "the plug-in is not installed in a library folder: '$plugin'" >&2
  exit 1
fi

db="$prefix/demo.db"
"$prefix/bin/ven111" demo-db --db "$db" --entries 2000 >/dev/null
out=$("$prefix/bin/host-demo" --db "$db" --headless 2>&1)
echo "$out"
grep -qxF "Plug-in: $plugin" <<<"$out"
grep -q "session rows left for the plug-in: 0" <<<"$out"

report="$prefix/ven111-report.pdf"
"$prefix/bin/ven111" report --db "$db" --empresa 1 --de 01/01/2024 --ate 31/12/2024 --pdf "$report"
text=$(pdftotext "$report" -)
grep -q "Relatório Análise Comissões Faturamento x Liquidação" <<<"$text"
grep -q "Total Geral:" <<<"$text"
