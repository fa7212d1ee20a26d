#!/usr/bin/env bash
# The libraries below the window include no Qt header: core, calibration,
# batch, geodesy, site and exchange build and run without Qt. Nor do they
# reach sideways or up: core includes only core, geodesy nothing of
# calibration or batch (what both need lives in core), site nothing of
# batch, the window or the command line, and exchange only core and
# geodesy. GDAL's headers are included in exchange alone.
#
#   tests/style/check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_layers.sh SOURCE_DIR}"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
status=0
if found="$(grep -rnE "${include}[<\"]Q" \
    --include='*.h' --include='*.cpp' core calibration batch geodesy site exchange)"; then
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
if found="$(grep -rnE "${include}\"(calibration|batch|site|ui|cli)/" \
    --include='*.h' --include='*.cpp' exchange)"; then
  echo "exchange includes more than core and geodesy:"
  echo "$found"
  status=1
fi
# GDAL's headers: cpl_*, gdal*, ogr_* and ogrsf_frmts.
if found="$(grep -rnE "${include}[<\"](cpl_|gdal|ogr)" \
    --include='*.h' --include='*.cpp' --exclude-dir=exchange --exclude-dir=build .)"; then
  echo "GDAL included outside exchange:"
  echo "$found"
  status=1
fi
if [[ $status -eq 0 ]]; then
  echo "no Qt include in core, calibration, batch, geodesy, site or exchange; core, geodesy, site" \
    "and exchange keep to their layers; GDAL only in exchange"
fi
exit $status
