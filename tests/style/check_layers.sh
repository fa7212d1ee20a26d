#!/usr/bin/env bash
# The libraries below the window include no Qt header: core, calibration,
# batch, geodesy and site build and run without Qt. Nor do they reach
# sideways or up: core includes only core, geodesy nothing of calibration or
# batch (what both need lives in core), and site nothing of batch, the
# window or the command line.
#
#   tests/style/check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_layers.sh SOURCE_DIR}"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
status=0
if found="$(grep -rnE "${include}[<\"]Q" \
    --include='*.h' --include='*.cpp' core calibration batch geodesy site)"; then
  echo "Qt included below the window:"
  echo "$found"
  status=1
fi
if found="$(grep -rnE "${include}\"(calibration|batch|geodesy|ui|cli)/" \
    --include='*.h' --include='*.cpp' core)"; then
  echo "core includes another layer:"
  echo "$found"
  status=1
fi
if found="$(grep -rnE "${include}\"(calibration|batch|ui|cli)/" \
    --include='*.h' --include='*.cpp' geodesy)"; then
  echo "geodesy includes calibration, batch or a layer above:"
  echo "$found"
  status=1
fi
if found="$(grep -rnE "${include}\"(batch|ui|cli)/" \
    --include='*.h' --include='*.cpp' site)"; then
  echo "site includes batch or a layer above:"
  echo "$found"
  status=1
fi
if [[ $status -eq 0 ]]; then
  echo "no Qt include in core, calibration, batch, geodesy or site; core, geodesy and site keep to" \
    "their layers"
fi
exit $status
