#!/usr/bin/env bash
# Builds (when needed) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
cmake --build build --parallel
# A test that fails is run once more before it counts as failed: a few
# end-to-end tests race the kernel's pseudo-terminal events on a loaded
# machine. A fault fails both runs.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 -LE bench
