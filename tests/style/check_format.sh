#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format (.clang-format at the root)
# writes it. To fix a failure: clang-format -i FILE...
#
#   tests/style/check_format.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_format.sh SOURCE_DIR}"
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed (scripts/setup.sh installs it)"
  exit 77
fi
# The files git tracks where there is a checkout; otherwise every C++ file
# outside the build folders.
if [ -d .git ] || [ -f .git ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted"
