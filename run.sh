#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
tessaro_setup
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop session to show the window in (DISPLAY is not set)" >&2
  exit 1
fi
exec "$TESSARO_ROOT/build/app/tessaro"
