#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test suite, the
# Debian package and its checks, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and every fuzz target for a few seconds
# (TESSARO_FUZZ_SECONDS each, default 10).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
tessaro_setup
cd "$TESSARO_ROOT"
ctest --preset dev -j "$(nproc)"

echo "test.sh: the Debian package"
packaging/check_package.sh build

echo "test.sh: the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

echo "test.sh: the fuzz targets"
install_packages clang libclang-rt-14-dev
fuzz/run_fuzzers.sh "${TESSARO_FUZZ_SECONDS:-10}"
