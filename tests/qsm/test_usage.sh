#!/usr/bin/env bash
# qsm's answers that build nothing: the usage on request, and a wrong or missing command.
# Each case: the arguments, the exit code, and the first line expected on stdout and on stderr
# ("-" for nothing there). Prints PASS as its last line when every case holds.
set -u
qsm=$1
usage_first="QuarnelScheduleMgr under Wine: install what is missing, build, register, run and test."
failures=0
check() {
    local expected_status=$1 expected_out=$2 expected_err=$3
    shift 3
    local out err status
    out=$(mktemp) err=$(mktemp)
    "$qsm" "$@" >"$out" 2>"$err"
    status=$?
    local got_out got_err
    got_out=$(head -n 1 "$out") got_err=$(head -n 1 "$err")
    [ -s "$out" ] || got_out=-
    [ -s "$err" ] || got_err=-
    if [ "$status" != "$expected_status" ] || [ "$got_out" != "$expected_out" ] || [ "$got_err" != "$expected_err" ]; then
        echo "qsm $*: expected exit $expected_status, stdout \"$expected_out\", stderr \"$expected_err\""
        echo "         got exit $status, stdout \"$got_out\", stderr \"$got_err\""
        failures=$((failures + 1))
    fi
    # The usage, wherever it goes, ends with the line about itself.
    if [ "$expected_out$expected_err" != "--" ] && ! grep -q '^  ./qsm help ' "$out" "$err"; then
        echo "qsm $*: the usage is cut short"
        failures=$((failures + 1))
    fi
    rm -f "$out" "$err"
}
for asked in help --help -h; do
    check 0 "$usage_first" - "$asked"
done
check 2 - "qsm: unknown command: frobnicate" frobnicate
check 2 - "qsm: unknown command: --helpme" --helpme
check 2 - "$usage_first"
[ "$failures" -eq 0 ] && echo PASS
