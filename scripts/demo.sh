#!/usr/bin/env bash
# Installs the dependencies, builds everything and shows tarn at work: the
# virtual board h8board on a pseudo-terminal, a copy of tarn configured for
# it with "tarn -config", and the example program flashed with erase check
# and verify. Afterwards the board's flash is compared with the program.
# TARN_DEMO_NO_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ "${TARN_DEMO_NO_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
fi
bash scripts/build.sh

bin=$top/build/bin
prog=$top/build/examples/hello.mot
for f in "$bin/tarn" "$bin/h8board" "$prog"; do
    [ -e "$f" ] || { echo "demo: $f was not built" >&2; exit 1; }
done

# A short folder: the port name entry of "tarn -config" takes 15 characters.
work=$(mktemp -d /tmp/tXXXXXX)
board_pid=""
cleanup() {
    if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then
        kill -TERM "$board_pid" 2>/dev/null || true
        wait "$board_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== starting the virtual board on a pseudo-terminal ($work/p)"
"$bin/h8board" --link "$work/p" --flash-out "$work/flash.bin" >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
for _ in $(seq 200); do
    [ -s "$work/board.out" ] && [ -e "$work/p" ] && break
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.05
done
if ! [ -e "$work/p" ]; then
    echo "demo: the board did not come up" >&2
    cat "$work/board.out" "$work/board.err" >&2
    exit 1
fi
cat "$work/board.out"

echo "== making a copy of tarn configured for that port: tarn -config"
cd "$work"
printf '%s\n' "$work/p" | timeout 20 "$bin/tarn" -config
echo
cp "$prog" hello.mot

echo "== ./n-tarn /ev hello.mot"
status=0
timeout 120 ./n-tarn /ev hello.mot || status=$?
echo "(exit status $status)"

echo "== stopping the board"
kill -TERM "$board_pid"
wait "$board_pid" || true
board_pid=""

echo "== the board's flash"
srec_cat hello.mot -crop 0 0x20000 -fill 0xFF 0 0x20000 -o expected.bin -binary
od -A x -t x1 -N 32 flash.bin
od -A x -t x1z -j 0x100 -N 144 flash.bin
if cmp -s expected.bin flash.bin; then
    echo "the board's 128 KiB flash holds exactly what hello.mot describes"
else
    echo "demo: the board's flash differs from hello.mot" >&2
    cmp expected.bin flash.bin >&2 || true
    status=1
fi

echo "== running what was flashed: h8board --run --console --flash-in flash.bin"
# The chip reset into run mode with the flashed program; SCI1 is on the
# console. hello greets, then answers each byte in upper case; the run ends
# after one second of simulated time (status 3).
run_status=0
printf 'the board runs what tarn flashed\r' |
    "$bin/h8board" --run --console --flash-in flash.bin --time-limit 1 >run.out 2>run.err || run_status=$?
sed 's/\r$//; s/\r/\n/g' run.out
echo
if [ "$run_status" = 3 ] && grep -q "hello from flash" run.out && grep -q "THE BOARD RUNS WHAT TARN FLASHED" run.out; then
    echo "the flashed program ran on the virtual board ($(cat run.err))"
else
    echo "demo: the flashed program did not run as expected (status $run_status)" >&2
    cat run.err >&2
    status=1
fi
exit "$status"
