# The steps that the fresh-prefix test scripts (msi, signing, regfree) share, sourced by each.
# The script sets `dir` (the case's folder, with its winerun and its prefix) before it sources
# this; `failures` counts what fail() reported.
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
warm_prefix=$(cd "$support/../../tools" && pwd)/warm_prefix.sh
failures=0
export WINEDEBUG=-all

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Ends the case: its prefix's server goes; PASS, or the failures and where the prefix stays.
finish() {
    [ -x "$dir/winerun" ] && { sh "$warm_prefix" stop "$dir"; WINEPREFIX=$dir/wineprefix wineserver -k 2>/dev/null; }
    if [ "$failures" -eq 0 ]; then
        rm -rf "$dir/wineprefix"  # a prefix takes more than a gigabyte; a failed case keeps its own
        echo "PASS"
        exit 0
    fi
    echo "$failures failure(s); the prefix stays in $dir/wineprefix"
    exit 1
}

# Windows paths of this machine's files, as the programs in a prefix take them (Z: is /).
windows_path() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# A program of the case's prefix, ended after 240 s; its streams go through a file (the prefix's
# service processes keep the streams of the process that starts them). Prints the output,
# returns the exit code.
win() {
    timeout -k 10 240 "$dir/winerun" "$@" </dev/null >"$dir/out.txt" 2>&1
    local status=$?
    tr -d '\r' <"$dir/out.txt"
    return $status
}

# fresh_prefix BUILD: a new prefix for the case, kept warm by a waiting process of that build's
# width.
fresh_prefix() {
    WINEPREFIX=$dir/wineprefix wineserver -k 2>/dev/null
    rm -rf "$dir/wineprefix"
    sh "$warm_prefix" start "$dir" "$1/qsm_idle.exe" || { fail "the prefix did not come up"; finish; }
}
