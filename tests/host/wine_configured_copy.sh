#!/usr/bin/env bash
# The Win32 build's configured copy under Wine: invocation-name rules,
# lower-case names, the port field in the PE file. Never runs a flashing
# tarn.exe (its built-in COM1 may be a real port).
# Usage: wine_configured_copy.sh TARN_EXE WORK_DIR
set -u
tarn_exe=$1
work=$2
command -v wine >/dev/null && [ -f "$tarn_exe" ] || exit 77   # skipped

rm -rf "$work"
mkdir -p "$work/run"
export WINEPREFIX="$work/prefix" HOME="$work" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset DISPLAY
wineserver -p >"$work/wineserver.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work/run"
cp "$tarn_exe" TARN.EXE
wine TARN.EXE >/dev/null 2>&1 </dev/null   # first start sets up the prefix

# Wine's own notices go to stderr before ours; compare our lines only.
printf 'COM7\r\n' | wine TARN.EXE /e -config >out 2>err
status=$?
[ $status -eq 0 ] || fail "status $status: $(cat err)"
[ "$(cat out)" = "Enter COM port name (COM1): " ] || fail "prompt: $(cat -A out)"
tr -d '\r' <err | grep -qx "New 'n-tarn.exe' was created," || fail "message: $(cat -A err)"
tr -d '\r' <err | grep -q "^and original file is '[a-z]:.*\\\\run\\\\tarn.exe'\.$" || fail "original: $(cat -A err)"
[ -f n-tarn.exe ] || fail "no n-tarn.exe"
[ "$(stat -c %s n-tarn.exe)" = "$(stat -c %s TARN.EXE)" ] || fail "length differs"
differing=$(cmp -l TARN.EXE n-tarn.exe | wc -l)
[ "$differing" -ge 1 ] && [ "$differing" -le 32 ] || fail "$differing bytes differ"
grep -q "COM7" n-tarn.exe || fail "COM7 not in the copy"

# The copy runs with its new name; an empty entry keeps it.
printf '\r\n' | wine n-tarn.exe -config >out 2>err
[ $? -eq 0 ] || fail "copy of copy: $(cat err)"
[ "$(cat out)" = "Enter COM port name (COM7): " ] || fail "copy prompt: $(cat -A out)"
cmp -s n-tarn.exe n-n-tarn.exe || fail "copy of copy differs"

# The entry is cut at 15 characters; one of blanks only is refused.
printf 'COMABCDEFGHIJKLMNOP\r\n' | wine TARN.EXE -config >out 2>err
[ $? -eq 0 ] || fail "long entry: $(cat err)"
grep -qa "COMABCDEFGHIJKL" n-tarn.exe && ! grep -qa "COMABCDEFGHIJKLM" n-tarn.exe || fail "entry not cut at 15"
rm -f n-tarn.exe
printf '   \r\n' | wine TARN.EXE -config >out 2>err
status=$?
[ $status -eq 1 ] || fail "blank entry status $status"
tr -d '\r' <err | grep -qx "port name is blank" || fail "blank entry: $(cat -A err)"
[ ! -e n-tarn.exe ] || fail "blank entry wrote a copy"

# Usage text and status -1 (8 bits under Wine).
wine TARN.EXE >out 2>err </dev/null
status=$?
[ $status -eq 255 ] || fail "usage status $status"
tr -d '\r' <err | grep -qx "	tarn \[/e /v\] srecfile" || fail "usage: $(cat -A err)"
# Every argument that begins with "/" is an option group on Win32, the last
# one too: the usage text, and the port is never opened.
wine TARN.EXE /e >out 2>err </dev/null
status=$?
[ $status -eq 255 ] || fail "'/e' alone: status $status"
tr -d '\r' <err | grep -qx "	tarn \[/e /v\] srecfile" || fail "'/e' alone: $(cat -A err)"
wine TARN.EXE /ev /no/such.mot >out 2>err </dev/null
status=$?
[ $status -eq 1 ] || fail "'/no/such.mot': status $status"
tr -d '\r' <err | grep -qx "	tarn \[/e /v\] srecfile" || fail "'/no/such.mot': $(cat -A err)"
echo "ok"
