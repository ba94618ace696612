#!/usr/bin/env bash
# Installs what the tests need beyond the demo's packages (nothing when all
# are there; TARN_TEST_NO_INSTALL=1 skips the check), configures (again: a
# build folder made without GoogleTest gains the tests), builds and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${TARN_TEST_NO_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build
else
    cmake -S . -B build -G Ninja
fi
cmake --build build --parallel
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 -LE bench
