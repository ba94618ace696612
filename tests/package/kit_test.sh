#!/usr/bin/env bash
# The C kit as the .deb installs it, used as a user would with nothing but
# the package (unpacked by deb_test.sh into WORK_DIR/root) and the cross
# compiler: tarn-kit finds the kit, the kit's man page names its files and
# routines, a copy of the Makefile template builds an own program and each
# C example, "make run" runs them on the installed h8board, and "make flash"
# writes one with a configured copy of the installed tarn.
# Usage: kit_test.sh WORK_DIR PROGRAM_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
work=$1 program_src=$2 source_dir=$3 build_dir=$4
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in make h8300-hms-gcc groff; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not found"; exit 77; }
done
[ -x "$root/usr/bin/tarn-kit" ] || fail "no usr/bin/tarn-kit in the unpacked package $root"

# Only the package's programs and the system's; no kit from the environment.
export PATH=$root/usr/bin:/usr/local/bin:/usr/bin:/bin
unset H8KIT CROSS H8BOARD TARN MAKEFLAGS MFLAGS
kit=$root/usr/lib/tarn/kit
examples=$root/usr/share/doc/tarn/examples/c
scratch=$work/kit
rm -rf "$scratch"
mkdir -p "$scratch"

echo "== tarn-kit"
[ "$(tarn-kit)" = "$kit" ] || fail "tarn-kit prints '$(tarn-kit)', not $kit"
[ "$(tarn-kit --dir)" = "$kit" ] || fail "tarn-kit --dir"
tarn-kit --version | grep -qx "tarn-kit [0-9.]*" || fail "tarn-kit --version"
status=0
tarn-kit frobnicate 2>"$scratch/usage.err" || status=$?
[ "$status" = 2 ] && grep -q "unknown command 'frobnicate'" "$scratch/usage.err" ||
    fail "tarn-kit with an unknown command: status $status, $(cat "$scratch/usage.err")"

echo "== the kit's files and routines in tarn-kit(7)"
page=$root/usr/share/man/man7/tarn-kit.7.gz
[ -f "$page" ] || fail "no $page"
zcat "$page" | groff -man -Tascii -ww -P-cbou -rLL=250n -rHY=0 2>"$scratch/groff.err" >"$scratch/page.txt"
[ ! -s "$scratch/groff.err" ] || fail "groff warns about tarn-kit.7: $(cat "$scratch/groff.err")"
section() { awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name); next } inside' "$scratch/page.txt"; }
section FILES >"$scratch/files.txt"
section ROUTINES >"$scratch/routines.txt"
(cd "$kit" && find . -type f | sed 's|^\./||' | sort) >"$scratch/kit-files"
[ -s "$scratch/kit-files" ] || fail "the kit folder is empty"
while read -r f; do
    grep -qF "\$H8KIT/$f" "$scratch/files.txt" || fail "FILES of tarn-kit(7) does not name \$H8KIT/$f"
done <"$scratch/kit-files"
# Every routine of the two libraries, and every global of the start-up
# file, by its C name (one leading underscore less).
h8300-hms-nm -g --defined-only "$kit/lib/libh8kit.a" "$kit/lib/libh8kit32.a" |
    awk 'NF == 3 && $2 ~ /[TDBC]/ { print substr($3, 2) }' | sort -u >"$scratch/lib-symbols"
[ "$(wc -l <"$scratch/lib-symbols")" -ge 10 ] || fail "too few symbols in libh8kit.a: $(cat "$scratch/lib-symbols")"
while read -r s; do
    grep -qE "(^|[^A-Za-z0-9_])$s([^A-Za-z0-9_]|\$)" "$scratch/routines.txt" ||
        fail "ROUTINES of tarn-kit(7) does not name $s (libh8kit.a, libh8kit32.a)"
done <"$scratch/lib-symbols"
for s in $(h8300-hms-nm -g --defined-only "$kit/lib/crt0.o" | awk 'NF == 3 { print $3 }'); do
    grep -qE "(^|[^A-Za-z0-9_])_?${s#_}([^A-Za-z0-9_]|\$)" "$scratch/page.txt" || fail "tarn-kit(7) does not name $s (crt0.o)"
done
for section_name in "MEMORY MAP" START-UP "EXIT STATUS" "INTERRUPT HANDLERS" "THE MAKEFILE TEMPLATE"; do
    [ -n "$(section "$section_name")" ] || fail "tarn-kit(7) has no section $section_name"
done
# The memory map names the regions of the linker script.
for a in 0x000000 0xFFEF10 0xFFFF10 0x200; do
    grep -qi "$a" "$kit/h8flash.ld" || fail "h8flash.ld no longer has $a: update this test and tarn-kit(7)"
    grep -qi "$a" <<<"$(section "MEMORY MAP")" || fail "MEMORY MAP of tarn-kit(7) lacks $a"
done

# Builds in DIR with a copy of the template; the log must not mention the
# kit of the source tree or the one the build made.
build() {
    local dir=$1
    shift
    (cd "$dir" && make "$@") >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; fail "make $* in $dir"; }
    if grep -qF -e "$source_dir/examples" -e "$build_dir/examples" "$dir/make.log"; then
        cat "$dir/make.log" >&2
        fail "the build in $dir used files outside the package"
    fi
}
# make run in DIR with INPUT on standard input; prints the output, keeps
# make's status in run_status.
run() {
    local dir=$1 input=$2
    shift 2
    run_status=0
    printf '%b' "$input" >"$dir/run.in"
    (cd "$dir" && timeout 120 make -s "$@" run <run.in >run.out 2>run.err) || run_status=$?
}

echo "== tarn-kit new: the template's first program"
tarn-kit new "$scratch/first" >"$scratch/new.out" || fail "tarn-kit new"
grep -q "made $scratch/first/Makefile" "$scratch/new.out" || fail "tarn-kit new says: $(cat "$scratch/new.out")"
cmp "$scratch/first/Makefile" "$kit/template/Makefile" || fail "tarn-kit new did not copy the template"
echo "edited" >>"$scratch/first/main.c"
status=0
tarn-kit new "$scratch/first" 2>"$scratch/new.err" || status=$?
[ "$status" = 1 ] && grep -q "exists; nothing was written" "$scratch/new.err" || fail "tarn-kit new over an existing folder"
tail -1 "$scratch/first/main.c" | grep -qx edited || fail "tarn-kit new replaced main.c"
sed -i '$d' "$scratch/first/main.c"
build "$scratch/first"
for f in first.mot first.out first.bin first.sym first.map; do
    [ -s "$scratch/first/$f" ] || fail "make made no $f"
done
grep -q ' T _main$' "$scratch/first/first.sym" || fail "first.sym has no _main"
run "$scratch/first" ""
[ "$run_status" = 0 ] || fail "make run of the first program: status $run_status, $(cat "$scratch/first/run.err")"
[ "$(cat "$scratch/first/run.out")" = $'hello from main.c\r' ] || fail "make run printed: $(cat "$scratch/first/run.out")"

echo "== an own program of two sources"
own=$scratch/counter
mkdir -p "$own"
cp "$program_src"/*.c "$own/"
cp "$kit/template/Makefile" "$own/"
build "$own"
run "$own" ""
[ "$run_status" = 0 ] || fail "make run of the own program: status $run_status, $(cat "$own/run.err")"
printf 'own program\r\n5 ticks\r\n123456 789\r\n[142857142857  ] 1\r\n' | cmp - "$own/run.out" ||
    fail "make run printed: $(cat -v "$own/run.out")"
# The exit status of main reaches make through h8board --exit-on-sleep.
sed -i 's/    return 0;/    return 42;/' "$own/main.c"
build "$own"
run "$own" ""
[ "$run_status" != 0 ] && grep -q "Error 42" "$own/run.err" || fail "a status of 42 from main: make says $(cat "$own/run.err")"
sed -i 's/    return 42;/    return 0;/' "$own/main.c"
build "$own"
# make trace logs the instructions.
(cd "$own" && timeout 120 make -s trace </dev/null >trace.out 2>trace.err) || fail "make trace: $(cat "$own/trace.err")"
grep -q "run ended: status 0" "$own/counter.trace" || fail "counter.trace does not show the end of the run"
[ "$(wc -l <"$own/counter.trace")" -gt 1000 ] || fail "counter.trace holds no instructions"
grep -q 'insn [0-9a-f]* <main' "$own/counter.trace" || fail "counter.trace does not name main"

echo "== the template's checks"
# An object compiled without -mh: the linker only warns, the template makes
# that an error.
(cd "$own" && h8300-hms-gcc -O2 -c -o plain.o "$program_src/timer.c" -I"$kit/include" -Dimia0_handler=plain_handler -Dticks=plain_ticks -Dstart_timer=plain_start)
status=0
(cd "$own" && make -B LDLIBS=plain.o counter.out) >"$own/plain.log" 2>&1 || status=$?
[ "$status" != 0 ] && grep -q "incompatible with h8300h output" "$own/plain.log" ||
    fail "an object without -mh linked (status $status): $(cat "$own/plain.log")"
status=0
(cd "$own" && make H8KIT="$scratch/nowhere") >"$own/nokit.log" 2>&1 || status=$?
[ "$status" != 0 ] && grep -q "no kit at '$scratch/nowhere'" "$own/nokit.log" ||
    fail "make with a wrong H8KIT: status $status, $(cat "$own/nokit.log")"

echo "== each C example of the package"
# NAME|FOLDER|MAKE ARGUMENTS (;-separated)|INPUT|STATUS OF MAKE RUN|OUTPUT
# (blink runs until h8board's time limit, status 3)
expected=(
    "hello|hello||||hello from C\r\n"
    "blink|blink|RUN_FLAGS=--time-limit 2.5||3|1 s\r\n2 s\r\n"
    "echo|echo||one line\r\nand \x01 bytes\x04||one line\r\nand \x01 bytes\x04"
    "primes|primes||||2262 2262\r\n"
    "primes32|primes|INT32=1|||2262 2262\r\n"
)
seen=""
for row in "${expected[@]}"; do
    IFS='|' read -r name folder args input status_wanted output <<<"$row"
    args_list=()
    [ -z "$args" ] || IFS=';' read -ra args_list <<<"$args"
    [ -d "$examples/$folder" ] || fail "the package has no example $folder"
    seen="$seen $folder"
    dir=$scratch/examples/$name
    mkdir -p "$dir"
    cp "$examples/$folder"/*.c "$dir/"
    cp "$kit/template/Makefile" "$dir/"
    build "$dir" PROGRAM="$name" "${args_list[@]}"
    [ -s "$dir/$name.mot" ] || fail "no $name.mot"
    # The library for the int size: libh8kit32.a with INT32=1.
    library=libh8kit.a
    [[ " ${args_list[*]} " != *" INT32=1 "* ]] || library=libh8kit32.a
    grep -q "$kit/lib/$library" "$dir/make.log" || fail "$name was not linked with $library"
    run "$dir" "$input" PROGRAM="$name" "${args_list[@]}"
    printf '%b' "$output" | cmp -s - "$dir/run.out" || fail "make run of $name printed '$(cat -v "$dir/run.out")'"
    if [ -z "$status_wanted" ]; then
        [ "$run_status" = 0 ] || fail "make run of $name: status $run_status, $(cat "$dir/run.err")"
    else
        grep -q "Error $status_wanted" "$dir/run.err" || fail "make run of $name: $(cat "$dir/run.err")"
    fi
    echo "$name: $(tr -d '\r' <"$dir/run.out" | head -1)"
done
for d in "$examples"/*/; do
    d=$(basename "$d")
    ls "$examples/$d"/*.c >/dev/null 2>&1 || continue
    [[ " $seen " == *" $d "* ]] || fail "the C example $d is not in this test's table"
done

echo "== make flash with a configured copy of the installed tarn"
port_dir=$(mktemp -d /tmp/tkXXXXXX)
board_pid=""
cleanup() {
    [ -n "$board_pid" ] && kill -TERM "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    rm -rf "$port_dir"
}
trap cleanup EXIT
status=0
(cd "$own" && make flash) >"$own/noflash.log" 2>&1 || status=$?
[ "$status" != 0 ] && grep -q "tarn -config" "$own/noflash.log" || fail "make flash without n-tarn: $(cat "$own/noflash.log")"
h8board --link "$port_dir/p" --flash-out "$own/flash.bin" >"$own/board.out" 2>"$own/board.err" &
board_pid=$!
for _ in $(seq 200); do
    grep -q "listening on $port_dir/p" "$own/board.out" 2>/dev/null && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q "listening on" "$own/board.out" || fail "h8board did not come up: $(cat "$own/board.err")"
(cd "$own" && printf '%s\n' "$port_dir/p" | timeout 20 tarn -config >/dev/null 2>config.err) ||
    fail "tarn -config: $(cat "$own/config.err")"
(cd "$own" && timeout 120 make flash) >"$own/flash.log" 2>&1 || { cat "$own/flash.log" >&2; fail "make flash"; }
grep -q "erase check: ok" "$own/flash.log" || fail "make flash did no erase check: $(cat "$own/flash.log")"
kill -TERM "$board_pid"
wait "$board_pid" || true
board_pid=""
size=$(stat -c %s "$own/counter.bin")
cmp -n "$size" "$own/counter.bin" "$own/flash.bin" || fail "the board's flash differs from counter.bin"
echo "PASS: the installed kit built and ran an own program and each C example"
