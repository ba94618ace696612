#!/usr/bin/env bash
# Builds the .deb with CPack, checks its control fields and file list,
# unpacks it into a scratch root and makes a whole flashing run with what it
# installed: h8board on a pseudo-terminal, a copy of the installed tarn
# configured for it with "tarn -config", and "n-tarn /ev" of the example.
# The licence (LICENSE_FILE) must be the package's copyright file, in
# Debian's machine-readable format, and the changelog must name the version.
# Usage: deb_test.sh BUILD_DIR WORK_DIR EXAMPLE_MOT VERSION LICENSE_FILE
set -euo pipefail
build=$1 work=$2 example=$3 version=$4 licence=$5
for tool in dpkg-deb dpkg-shlibdeps srec_cat; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not found"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb=$work/tarn_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work")"

echo "== dpkg-deb -I"
dpkg-deb -I "$deb" | tee "$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarn ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture"
[ -n "$(field Maintainer)" ] || fail "Maintainer"
[ "$(field Section)" = electronics ] || fail "Section"
# (Read whole: a reader that stops early breaks dpkg-deb's pipe, and
# pipefail then fails the check at random.)
description=$(field Description)
[[ "${description%%$'\n'*}" == *H8/300H* ]] || fail "Description"
# Depends come from dpkg-shlibdeps: the C and C++ runtimes with versions.
depends=$(field Depends)
for lib in libc6 libstdc++6 libgcc-s1; do
    [[ ", $depends" == *", $lib (>= "[0-9]* ]] || fail "Depends lacks $lib: $depends"
done
for suggested in gcc-h8300-hms binutils-h8300-hms make; do
    [[ ", $(field Suggests), " == *", $suggested, "* ]] || fail "Suggests lacks $suggested: $(field Suggests)"
done

echo "== dpkg-deb -c"
dpkg-deb -c "$deb" | tee "$work/contents"
for f in ./usr/bin/tarn ./usr/bin/patgen ./usr/bin/h8board \
         ./usr/share/man/man1/tarn.1.gz ./usr/share/man/man1/patgen.1.gz \
         ./usr/share/man/man1/h8board.1.gz ./usr/share/doc/tarn/README.md \
         ./usr/share/doc/tarn/examples/hello/hello.s ./usr/share/doc/tarn/examples/hello/hello.ld \
         ./usr/share/doc/tarn/copyright ./usr/share/doc/tarn/changelog.gz \
         ./usr/share/lintian/overrides/tarn; do
    grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
done
# The C kit is data, not documentation that may be left out.
grep -q ' ./usr/share/doc/tarn/examples/c/kit/' "$work/contents" && fail "the kit is installed as documentation"
grep -Eq 'CMakeLists.txt|\.cmake$' "$work/contents" && fail "build files in the package"
awk '{print $2}' "$work/contents" | grep -qv '^root/root$' && fail "files not owned by root"

root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== copyright and changelog"
copyright=$root/usr/share/doc/tarn/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
holder=$(sed -n 's/^Copyright (c) //p' "$licence")
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name '$holder'"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not name the licence"
# Every line is a field, a continuation (a blank, then text; " ." for an
# empty line) or the empty line between paragraphs.
if grep -nvE '^([A-Za-z-]+: .*| [^ ].*| \.|)$' "$copyright"; then
    fail "the copyright file has lines that are not deb822"
fi
# The licence paragraph, unfolded, is LICENSE's permission text.
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence-from-copyright"
sed -n '/^Copyright (c) /,$p' "$licence" | tail -n +3 >"$work/licence-text"
diff "$work/licence-text" "$work/licence-from-copyright" || fail "the copyright file's licence text differs from LICENSE"
changelog_head=$(zcat "$root/usr/share/doc/tarn/changelog.gz" | sed -n 1p)
[[ "$changelog_head" == "tarn ($version) "* ]] || fail "the changelog's first entry is '$changelog_head', not version $version"
[ "$("$root/usr/bin/h8board" --version)" = "h8board $version" ] || fail "h8board --version"
# The installed pages open with man and carry the version.
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$root/usr/share/man/man1/tarn.1.gz" 2>/dev/null | grep -q "tarn $version" ||
        fail "man -l tarn.1.gz"
fi

# A folder of its own in /tmp for the board's link.
port_dir=$(mktemp -d /tmp/tpXXXXXX)
board_pid=""
cleanup() {
    [ -n "$board_pid" ] && kill -TERM "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    rm -rf "$port_dir"
}
trap cleanup EXIT

run=$work/run
mkdir -p "$run"
"$root/usr/bin/h8board" --link "$port_dir/p" --flash-out "$run/flash.bin" >"$run/board.out" 2>"$run/board.err" &
board_pid=$!
for _ in $(seq 200); do
    grep -q "listening on $port_dir/p" "$run/board.out" 2>/dev/null && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q "listening on" "$run/board.out" || { cat "$run/board.err" >&2; fail "the installed h8board did not come up"; }

cd "$run"
printf '%s\n' "$port_dir/p" | timeout 20 "$root/usr/bin/tarn" -config >config.out 2>config.err ||
    { cat config.err >&2; fail "installed tarn -config"; }
grep -q "New 'n-tarn' was created" config.err || fail "no copy reported: $(cat config.err)"
grep -q "original file is '$root/usr/bin/tarn'" config.err || fail "copy not made from the installed tarn"
cp "$example" hello.mot
status=0
timeout 120 ./n-tarn /ev hello.mot 2>run.err || status=$?
cat run.err
[ "$status" = 0 ] || fail "n-tarn /ev hello.mot ended with status $status"
grep -q 'erase check: ok' run.err || fail "no erase check"

kill -TERM "$board_pid"
wait "$board_pid" || true
board_pid=""
srec_cat hello.mot -crop 0 0x20000 -fill 0xFF 0 0x20000 -o expected.bin -binary
cmp expected.bin flash.bin || fail "the board's flash differs from hello.mot"
echo "PASS: the installed tarn flashed the installed h8board"
