#!/usr/bin/env bash
# Installs the Debian packages that tarn needs:
#   bash scripts/install-deps.sh demo   building the three programs and the
#                                       examples, and the demo's run
#   bash scripts/install-deps.sh        everything: also the tests, the man
#                                       page and package checks, the Win32
#                                       cross build, the sanitizer and fuzz builds
# Only packages that are not installed yet are asked for; when every one is
# there, apt is not run at all. Uses sudo when not run as root.
set -euo pipefail

# The programs (C++17), the examples (H8 cross compiler and binutils), and
# srec_cat, with which the demo checks the board's flash.
demo_packages=(
    g++ cmake ninja-build
    binutils-h8300-hms gcc-h8300-hms srecord
)
# The tests and the further builds.
test_packages=(
    build-essential pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64
    wine wine64
    groff-base man-db dpkg-dev lintian
    sigrok-cli gtkwave
    # scripts/build-h8-gdb.sh: GDB and binutils for h8300-elf from Debian's sources
    gdb-source binutils-source bison flex libgmp-dev zlib1g-dev
)

case "${1:-all}" in
demo) packages=("${demo_packages[@]}") ;;
all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: bash scripts/install-deps.sh [demo|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: the ${#packages[@]} packages are installed"
    exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
