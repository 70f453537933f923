#!/usr/bin/env bash
# Builds the web version (preset `web`: the Debian packages, npm, the native asset root it
# is bundled from) and serves its site, build/web/site, on http://localhost:8080 to this
# machine only. --lan serves it on every network interface, for a phone or tablet on the
# same network, and prints the addresses to open there. Another argument: another port.
set -euo pipefail
cd "$(dirname "$0")/.."
lan=()
port=8080
for a in "$@"; do
  case "$a" in
    --lan) lan=(--lan) ;;
    *) port="$a" ;;
  esac
done
scripts/setup.sh web
exec node web/serve.mjs "${lan[@]}" build/web/site "$port"
