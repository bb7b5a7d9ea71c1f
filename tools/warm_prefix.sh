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

# A process's start time in clock ticks after boot (field 22 of its stat, counted after the
# name, which may hold spaces). A pid and its start time name one process; a pid alone soon
# names another once its process has ended, on a machine where many runs start processes.
started() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }

# Ends the waiting process this script started, and no other.
stop_idle() {
    [ -f "$pidfile" ] || return 0
    read -r pid start <"$pidfile" || true
    if [ -n "${pid:-}" ] && [ -n "${start:-}" ] && [ "$(started "$pid")" = "$start" ]; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

case $1 in
    start)
        stop_idle
        # The waiting process first, then a run that starts the prefix's services and the Task
        # Scheduler's service and returns: the prefix's server never stands without a user
        # process between the two, and the prefix is up once the second has returned.
        "$build/winerun" "$idle" </dev/null >/dev/null 2>&1 &
        echo "$! $(started $!)" >"$pidfile"
        "$build/winerun" "$idle" --warm </dev/null >/dev/null 2>&1 || true
        read -r pid start <"$pidfile"
        [ "$(started "$pid")" = "$start" ] || { echo "the prefix did not come up" >&2; exit 1; } ;;
    stop)
        stop_idle ;;
esac
