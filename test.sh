#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
tessaro_setup
cd "$TESSARO_ROOT"
ctest --preset dev -j "$(nproc)"
