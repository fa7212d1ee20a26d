#!/usr/bin/env bash
# The libraries below the window include no Qt header: core, calibration,
# batch and geodesy build and run without Qt.
#
#   tests/style/check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_layers.sh SOURCE_DIR}"
if found="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Q' \
    --include='*.h' --include='*.cpp' core calibration batch geodesy)"; then
  echo "Qt included below the window:"
  echo "$found"
  exit 1
fi
echo "no Qt include in core, calibration, batch or geodesy"
