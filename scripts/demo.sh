#!/usr/bin/env bash
# Installs what building the programs and the examples needs, builds just
# those, and shows tarn at work: the virtual board h8board on a
# pseudo-terminal, a copy of tarn configured for it with "tarn -config", and
# the example program flashed with erase check and verify. Afterwards the
# board's flash is compared with the program. The tests, with their further
# packages, come with scripts/test.sh.
# TARN_DEMO_NO_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ "${TARN_DEMO_NO_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh demo
fi
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build
else
    cmake -S . -B build -G Ninja
fi
cmake --build build --parallel --target tarn patgen h8board examples

bin=$top/build/bin
prog=$top/build/examples/hello.mot
for f in "$bin/tarn" "$bin/h8board" "$prog"; do
    [ -e "$f" ] || { echo "demo: $f was not built" >&2; exit 1; }
done

# A short folder: the port name typed at "tarn -config" and the commands
# shown at the end stay short.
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
# The answer comes from a pipe, so it is not echoed after the prompt: show
# it there, as if typed, and end the prompt's line before tarn's messages.
config_status=0
prompt=$(printf '%s\n' "$work/p" | timeout 20 "$bin/tarn" -config 2>"$work/config.err") || config_status=$?
printf '%s%s\n' "$prompt" "$work/p"
cat "$work/config.err"
[ "$config_status" -eq 0 ] || { echo "demo: tarn -config failed (status $config_status)" >&2; exit 1; }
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

echo "== running the flashed program: h8board --run --console --flash-in flash.bin"
echo "   (SCI1 on this terminal; it answers in upper case; the run ends after 1 s of simulated time)"
run_status=0
printf 'hello board\n' | timeout 60 "$bin/h8board" --run --console --flash-in flash.bin --time-limit 1 ||
    run_status=$?
echo "(exit status $run_status: 3 is the end of the time limit)"
[ "$run_status" -eq 3 ] || status=1

cat <<EOF
== to repeat the run by hand (the demo's folder $work is removed now)
  cd \$(mktemp -d /tmp/tXXXXXX)
  $bin/h8board --link \$PWD/p --flash-out \$PWD/flash.bin &
  # wait for "h8board: listening on ...", then enter that path as the port:
  $bin/tarn -config
  ./n-tarn /ev $prog
  # stop the board; it writes flash.bin as it ends:
  kill %1
Each flashing run needs a board fresh in boot mode: start h8board again (or
give it --reset-on-close) before the next ./n-tarn.
EOF
exit "$status"
