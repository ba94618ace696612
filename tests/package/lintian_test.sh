#!/usr/bin/env bash
# lintian on the .deb that deb_test.sh built in WORK_DIR: no error and no
# warning, and none of the hardening tags. The overrides (the placeholder
# maintainer address, the COFF library) are listed (O:) with their reasons.
# Usage: lintian_test.sh WORK_DIR VERSION
set -euo pipefail
work=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || { echo "SKIP: lintian not found (Debian package lintian)"; exit 77; }
deb=$work/tarn_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

# Overridden tags count for --fail-on when they are shown: the tags are
# judged from the output instead.
status=0
lintian --fail-on none --show-overrides --info --display-info --tag-display-limit 0 "$deb" \
    >"$work/lintian.out" 2>"$work/lintian.err" || status=$?
cat "$work/lintian.out"
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
[ "$status" = 0 ] || fail "lintian ended with status $status"
grep -E '^[EW]: ' "$work/lintian.out" && fail "lintian reports errors or warnings"
grep -E '^[A-Z]: tarn: hardening-' "$work/lintian.out" && fail "lintian finds programs that are not hardened"
# The overrides used are exactly the placeholder address and the COFF
# library that lintian cannot read.
grep -E '^O: ' "$work/lintian.out" | awk '{ print $3 }' | sort >"$work/overrides-used"
{
    printf '%s\n' bogus-mail-host bogus-mail-host-in-debian-changelog
    dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/lib\/tarn\/kit\/lib\/.*\.a$/ { print "no-code-sections" }'
} | sort >"$work/overrides-expected"
diff "$work/overrides-expected" "$work/overrides-used" || fail "lintian used other overrides than expected"
echo "PASS: lintian"
