#!/usr/bin/env bash
# Builds (when needed) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
cmake --build build --parallel
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 -LE bench
