#!/usr/bin/env bash
# Builds the web version (preset `web`: the Debian packages, npm, the native asset root it
# is bundled from) and serves its site, build/web/site, on http://localhost:8080, and on
# this machine's network addresses for a phone or tablet on the same network. $1: another
# port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
exec node web/serve.mjs build/web/site "${1:-8080}" 0.0.0.0
