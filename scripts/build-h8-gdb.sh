#!/usr/bin/env bash
# Builds the H8/300H debugger and ELF tools from Debian's source packages:
# GDB (gdb-source) and binutils (binutils-source) for --target=h8300-elf,
# installed into one folder (bin/h8300-elf-gdb, bin/h8300-elf-as, -ld, ...).
#
#   scripts/build-h8-gdb.sh [DIR]      default DIR: build/h8-gdb
#
# A folder that already holds a complete build of the same sources and flags
# is reused as it is, so DIR may be a cache kept between CI runs.
# JOBS sets the parallel make jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

PREFIX="${1:-build/h8-gdb}"
JOBS="${JOBS:-$(nproc)}"
GDB_TAR=/usr/src/gdb.tar.xz
BINUTILS_TAR=$(ls /usr/src/binutils/binutils-*.tar.* 2>/dev/null | head -n 1 || true)

for f in "$GDB_TAR" "$BINUTILS_TAR"; do
    if [ -z "$f" ] || [ ! -f "$f" ]; then
        echo "build-h8-gdb: missing source tarball ${f:-/usr/src/binutils/binutils-*.tar.*}" >&2
        echo "build-h8-gdb: install the Debian packages gdb-source and binutils-source" >&2
        exit 2
    fi
done

GDB_FLAGS=(--target=h8300-elf --disable-gdbserver --disable-ld --disable-gas
           --disable-binutils --disable-gprof --disable-gold --disable-sim
           --disable-werror --disable-nls --without-python --without-guile
           --with-system-zlib)
BINUTILS_FLAGS=(--target=h8300-elf --disable-gdb --disable-gdbserver --disable-sim
                --disable-gprof --disable-gprofng --disable-gold --disable-werror
                --disable-nls --with-system-zlib)

# What the result depends on: the two tarballs and the flags.
stamp_text() {
    echo "gdb $(stat -c '%s %Y' "$GDB_TAR") ${GDB_FLAGS[*]}"
    echo "binutils $(basename "$BINUTILS_TAR") $(stat -c '%s %Y' "$BINUTILS_TAR") ${BINUTILS_FLAGS[*]}"
}

mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
STAMP="$PREFIX/.build-h8-gdb.stamp"
complete() {
    [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(stamp_text)" ] || return 1
    local tool
    for tool in gdb as ld objcopy nm objdump; do
        [ -x "$PREFIX/bin/h8300-elf-$tool" ] || return 1
    done
}

if complete; then
    echo "build-h8-gdb: $PREFIX is complete, reusing it"
    exit 0
fi
rm -f "$STAMP"

# The lexers and parsers come generated; a patched .l or .y newer than its
# output would call for flex or bison, which the build does not need.
touch_generated() {
    local src base out
    find "$1" -name '*.l' -o -name '*.y' | while read -r src; do
        base=${src%.*}
        for out in "$base.c" "$base.h"; do
            if [ -f "$out" ]; then touch "$out"; fi
        done
    done
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/build-h8-gdb.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
start=$(date +%s)

echo "build-h8-gdb: binutils from $BINUTILS_TAR"
tar -xf "$BINUTILS_TAR" -C "$WORK"
BSRC=$(ls -d "$WORK"/binutils-*/ | head -n 1)
touch_generated "$BSRC"
mkdir -p "$WORK/b-binutils"
(cd "$WORK/b-binutils" &&
    "$BSRC/configure" --prefix="$PREFIX" "${BINUTILS_FLAGS[@]}" MAKEINFO=true >configure.log 2>&1 &&
    make -j"$JOBS" MAKEINFO=true >make.log 2>&1 &&
    make install MAKEINFO=true >install.log 2>&1) || {
    echo "build-h8-gdb: binutils build failed; last lines of its logs:" >&2
    tail -n 30 "$WORK"/b-binutils/*.log >&2
    exit 1
}

echo "build-h8-gdb: gdb from $GDB_TAR"
tar -xf "$GDB_TAR" -C "$WORK"
GSRC="$WORK/gdb"
touch_generated "$GSRC"
mkdir -p "$WORK/b-gdb"
(cd "$WORK/b-gdb" &&
    "$GSRC/configure" --prefix="$PREFIX" "${GDB_FLAGS[@]}" MAKEINFO=true >configure.log 2>&1 &&
    make -j"$JOBS" all-gdb MAKEINFO=true >make.log 2>&1 &&
    make install-gdb MAKEINFO=true >install.log 2>&1) || {
    echo "build-h8-gdb: gdb build failed; last lines of its logs:" >&2
    tail -n 30 "$WORK"/b-gdb/*.log >&2
    exit 1
}

stamp_text >"$STAMP"
echo "build-h8-gdb: done in $(( $(date +%s) - start )) s: $PREFIX/bin/h8300-elf-gdb"
