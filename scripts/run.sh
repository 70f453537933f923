#!/usr/bin/env bash
# Sets everything up, then plays the piano: in a window where there is a display, else
# the headless demo (PNG frames, a WAV and a trace in ./tonvale-demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release tonvale
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/tonvale "$@"
fi
exec build/release/tonvale --demo tonvale-demo "$@"
