#!/usr/bin/env bash
# Installs everything that building and testing tarn needs on Debian.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config \
    googletest libgtest-dev libgmock-dev libbenchmark-dev \
    clang libclang-rt-14-dev \
    binutils-h8300-hms gcc-h8300-hms srecord \
    g++-mingw-w64-x86-64 \
    wine wine64 \
    groff-base man-db dpkg-dev \
    sigrok-cli gtkwave
