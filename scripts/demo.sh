#!/usr/bin/env bash
# Installs the dependencies, builds everything and shows tarn at work.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build/bin/tarn || true
