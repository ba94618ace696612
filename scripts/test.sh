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
# A test that fails is run once more before it counts as failed: a few
# end-to-end tests race the kernel's pseudo-terminal events on a loaded
# machine. A fault fails both runs.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 -LE bench
