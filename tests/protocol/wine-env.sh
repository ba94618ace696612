#!/bin/sh
# An isolated Wine for running tarn.exe against pseudo-terminals.
#
#   TARN_WINE_ROOT=DIR sh wine-env.sh setup    create the prefix (once), map
#                                              COM1..COM64, start wineserver
#   TARN_WINE_ROOT=DIR sh wine-env.sh run EXE [ARGS...]   run a program
#   TARN_WINE_ROOT=DIR sh wine-env.sh stop     stop the wineserver
#   eval "$(TARN_WINE_ROOT=DIR sh wine-env.sh env)"   the variables, for a shell
#
# Everything lives under DIR: prefix/ (WINEPREFIX), home/ (HOME), tty/ and
# slots/. COMn is mapped through the registry to the symbolic link
# DIR/tty/comn, which a test points at its pseudo-terminal; slots/n.lock is
# the flock a test holds while it uses COMn. COM1 is mapped too, so that no
# run ever reaches the machine's real /dev/ttyS0.
set -eu

: "${TARN_WINE_ROOT:?set TARN_WINE_ROOT to a folder of the build}"
root=$TARN_WINE_ROOT
ports=64

export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY || true

start_server() {
    # Output to a file: a pipe to the first wine call can hang on the
    # services it leaves running.
    wineserver -p >>"$root/wineserver.log" 2>&1 </dev/null &
    sleep 0.5
}

case "${1:-}" in
setup)
    mkdir -p "$root/home" "$root/tty" "$root/slots"
    reg="$root/ports.reg"
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        n=1
        while [ $n -le $ports ]; do
            printf '"COM%d"="%s"\r\n' "$n" "$(printf '%s' "$root/tty/com$n" | sed 's/\\/\\\\/g')"
            n=$((n + 1))
        done
    } >"$reg"
    if [ ! -f "$WINEPREFIX/.tarn-ports" ]; then
        # The registry entries must exist before the first program opens a
        # COM port, or Wine maps COM1 to /dev/ttyS0.
        wineboot -i >>"$root/wineboot.log" 2>&1 </dev/null
        wine regedit /S "$reg" >>"$root/wineboot.log" 2>&1 </dev/null
        wineserver -w
        touch "$WINEPREFIX/.tarn-ports"
    fi
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    start_server
    # Wine reads the port mapping when its device manager starts.
    wine cmd /c exit 0 >>"$root/wineboot.log" 2>&1 </dev/null
    ;;
run)
    shift
    exec wine "$@"
    ;;
stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
env)
    printf 'export WINEPREFIX=%s HOME=%s WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d\nunset DISPLAY WAYLAND_DISPLAY\n' \
        "'$WINEPREFIX'" "'$HOME'"
    ;;
*)
    sed -n '2,14p' "$0" >&2
    exit 2
    ;;
esac
