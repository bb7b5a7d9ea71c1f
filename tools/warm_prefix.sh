#!/bin/sh
# Keeps the build's Wine prefix alive for a test run with a waiting process whose standard
# streams go nowhere. The Wine system processes (services, the Task Scheduler's
# service) inherit the standard error of the process that brings the prefix up and live as
# long as the prefix does; when a test program brings it up, ctest waits for that stream
# until the last Wine process of the prefix has ended.
#   warm_prefix.sh start|stop DIR [IDLE_EXE]
# DIR holds the prefix (DIR/wineprefix) and its winerun; IDLE_EXE is DIR/qsm_idle.exe unless given.
set -eu
build=$2
idle=${3:-$build/qsm_idle.exe}
pidfile=$build/warm_prefix.pid
case $1 in
    start)
        # Brings the prefix up from a silent process: its services, its desktop process (the
        # first single-threaded apartment makes a window) and the Task Scheduler's service.
        "$build/winerun" "$idle" --warm </dev/null >/dev/null 2>&1 || true
        "$build/winerun" "$idle" </dev/null >/dev/null 2>&1 &
        echo $! > "$pidfile"
        # The prefix is up once its services process runs (looked for from outside Wine: a
        # Wine program started now could itself be the one that brings the prefix up).
        for i in $(seq 1 100); do
            for p in /proc/[0-9]*; do
                tr '\0' ' ' 2>/dev/null < "$p/cmdline" | grep -q 'services\.exe' || continue
                tr '\0' '\n' 2>/dev/null < "$p/environ" | grep -qx "WINEPREFIX=$build/wineprefix" && exit 0
            done
            sleep 0.1
        done
        echo "the prefix did not come up" >&2
        exit 1 ;;
    stop)
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile" ;;
esac
