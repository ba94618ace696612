#!/usr/bin/env bash
# Builds the Win32 .zip with CPack from the cross build and checks that it
# holds exactly tarn.exe, patgen.exe, README.txt and LICENSE.txt, the two
# texts in CR LF line ends.
# Usage: zip_test.sh WIN32_BUILD_DIR BIN_DIR WORK_DIR VERSION
set -euo pipefail
win32=$1 bin=$2 work=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$win32/CPackConfig.cmake" ] || fail "no Win32 build in $win32"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$win32/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack of the Win32 build"; }
zip=$work/tarn-$version-win64.zip
[ -f "$zip" ] || fail "no $zip; made: $(ls "$work")"

echo "== $(basename "$zip")"
cmake -E tar tf "$zip" | sort | tee "$work/listing"
printf '%s\n' LICENSE.txt README.txt patgen.exe tarn.exe >"$work/expected"
diff "$work/expected" "$work/listing" || fail "the archive does not hold exactly the four files"

mkdir "$work/x"
(cd "$work/x" && cmake -E tar xf "$zip")
readme=$work/x/README.txt
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme" || true)
[ "$lines" -gt 10 ] && [ "$crlf" = "$lines" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
grep -q "tarn $version" "$readme" || fail "README.txt does not name the version"
grep -q "LICENSE.txt" "$readme" || fail "README.txt does not point to the licence"
licence=$work/x/LICENSE.txt
lines=$(wc -l <"$licence")
crlf=$(grep -c $'\r$' "$licence" || true)
[ "$lines" -gt 10 ] && [ "$crlf" = "$lines" ] || fail "LICENSE.txt: $crlf of $lines lines end in CR LF"
grep -q '^MIT License' "$licence" && grep -q 'Copyright (c) 2026 The tarn developers' "$licence" ||
    fail "LICENSE.txt is not the MIT licence of the project"
# Windows programs that kept their version resource through the strip.
for exe in tarn patgen; do
    [ "$(head -c 2 "$work/x/$exe.exe")" = MZ ] || fail "$exe.exe is not a Windows program"
    LC_ALL=C grep -qaP 'P\x00r\x00o\x00d\x00u\x00c\x00t\x00V\x00e\x00r\x00s\x00i\x00o\x00n' "$work/x/$exe.exe" ||
        fail "$exe.exe has no version resource"
done
echo "PASS"
