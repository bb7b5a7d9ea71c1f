#!/bin/sh
# Runs the 32-bit suite in N fresh clones of the current commit at once, each clone with its own
# build folder and Wine prefix, and reports each result; the clones are removed at the end.
#   tools/parallel_suites.sh N [COMMIT]
# COMMIT (HEAD unless given) is the commit cloned, so that an earlier one can be compared.
# Exits non-zero when any clone's build or suite failed. Changes not committed are not in the
# clones. Each suite runs as `./qsm test` runs it (ctest -j 6 --timeout 900).
set -u
count=${1:?usage: tools/parallel_suites.sh N}
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "${2:-HEAD}^{commit}") || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/qsm-parallel.XXXXXX")
jobs=$(( $(nproc) / count ))
[ "$jobs" -ge 2 ] || jobs=2
export WINEDEBUG=-all

# Ends a clone's prefix and waits for its server to be gone, so that no process of it outlives
# the folder (a later prefix could be given the same inode, and with it this server).
stop_clone() {
    build=$1/build
    [ -d "$build/wineprefix" ] || return 0
    sh "$1/tools/warm_prefix.sh" stop "$build"
    WINEPREFIX=$build/wineprefix wineserver -k 2>/dev/null
    WINEPREFIX=$build/wineprefix wineserver -w 2>/dev/null
}

cleanup() {
    for clone in "$work"/clone*; do [ -d "$clone" ] && stop_clone "$clone"; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One clone: build the 32-bit width, run its suite, record the figures in $clone/result.
run_clone() {
    clone=$1
    start=$(date +%s)
    if ! cmake -S "$clone" -B "$clone/build" -DCMAKE_TOOLCHAIN_FILE="$clone/cmake/mingw-i686.cmake" \
            >"$clone/build.log" 2>&1 ||
       ! cmake --build "$clone/build" -j "$jobs" >>"$clone/build.log" 2>&1; then
        echo "build failed after $(( $(date +%s) - start )) s" >"$clone/result"
        return 1
    fi
    built=$(date +%s)
    (cd "$clone/build" && ctest -j 6 --timeout 900 --output-on-failure) >"$clone/test.log" 2>&1
    status=$?
    done=$(date +%s)
    stop_clone "$clone"
    summary=$(grep -E '^[0-9]+% tests passed' "$clone/test.log" || echo "no ctest summary")
    retried=$(grep -o 'testrun: retried [^ ]*' "$clone/test.log" | sort -u | sed 's/testrun: retried //' | tr '\n' ' ')
    verdict=passed
    [ "$status" -eq 0 ] || verdict=FAILED
    echo "$verdict: $summary; build $(( built - start )) s, suite $(( done - built )) s${retried:+; retried: $retried}" \
        >"$clone/result"
    [ "$status" -eq 0 ] || grep -E '^\s+[0-9]+ - ' "$clone/test.log" >>"$clone/result"
    return "$status"
}

echo "parallel_suites: $count clones of ${commit%"${commit#????????????}"} in $work"
began=$(date +%s)
pids=
for i in $(seq 1 "$count"); do
    clone=$work/clone$i
    git clone -q --no-hardlinks "$root" "$clone" && git -C "$clone" checkout -q --detach "$commit" || exit 2
    run_clone "$clone" &
    pids="$pids $!"
done

failed=0
i=0
for pid in $pids; do
    i=$((i + 1))
    wait "$pid" || failed=$((failed + 1))
    echo "clone $i: $(cat "$work/clone$i/result" 2>/dev/null || echo 'no result')"
done
echo "parallel_suites: $((count - failed)) of $count passed in $(( $(date +%s) - began )) s"
[ "$failed" -eq 0 ]
