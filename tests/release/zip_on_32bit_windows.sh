#!/usr/bin/env bash
# The zip's scripts on 32-bit Windows, in a fresh win32 prefix of its own (WORK/wineprefix, run
# through WORK/winerun): install.cmd registers x86\ alone and names the one host; another
# folder's scripts and, with the x86 package installed, the folder's own scripts refuse, name
# what is there and change nothing; uninstall.cmd removes what install.cmd registered.
#   zip_on_32bit_windows.sh WORK ZIP X86_MSI BUILD32 VERSION
set -uo pipefail
work=$1 zip=$2 package=$3 build32=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
drive=$work/wineprefix/drive_c
class='HKCR\CLSID\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}\InprocServer32'
failures=0
export WINEDEBUG=-all

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
    sh "$here/../../tools/warm_prefix.sh" stop "$work"
    WINEPREFIX=$work/wineprefix wineserver -k 2>/dev/null
    if [ "$failures" -eq 0 ]; then
        rm -rf "$work/wineprefix"
        echo PASS
        exit 0
    fi
    echo "$failures failure(s); the prefix stays in $work/wineprefix"
    exit 1
}

# A program of the prefix; its streams go through a file (the prefix's service processes keep
# the streams of the process that starts them). Prints the output, returns the exit code.
win() {
    "$work/winerun" "$@" </dev/null >"$work/out.txt" 2>&1
    local status=$?
    tr -d '\r' <"$work/out.txt"
    return $status
}

# Where the class is registered from ("none" when it is not).
registered() { win reg query "$class" /ve | sed -n 's/.*REG_SZ *//p' | grep . || echo none; }

# run SCRIPT EXIT LINE...: SCRIPT (C:\FOLDER\NAME.cmd) through the prompt, which must end with
# EXIT and print each LINE.
run() {
    local script=$1 expected=$2 out status
    shift 2
    out=$(win cmd /c "$script"); status=$?
    [ "$status" -eq "$expected" ] || fail "$script exited $status, expected $expected:"$'\n'"$out"
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$out" || fail "$script did not print: $line"$'\n'"it printed:"$'\n'"$out"
    done
}

# refused SCRIPT SAID: SCRIPT refuses with SAID and leaves the registration as it was.
refused() {
    local before
    before=$(registered)
    run "$1" 1 "${1##*\\}: $2" "Nothing was changed."
    [ "$(registered)" = "$before" ] || fail "$1 changed the registration from $before to $(registered)"
}

WINEPREFIX=$work/wineprefix wineserver -k 2>/dev/null
rm -rf "$work/wineprefix"
sh "$here/../../tools/warm_prefix.sh" start "$work" "$build32/qsm_idle.exe" || { fail "the prefix did not come up"; finish; }
unzip -q "$zip" -d "$drive/zipA" && unzip -q "$zip" -d "$drive/zipB" || { fail "cannot unpack $zip"; finish; }
cp "$package" "$drive/x86.msi"

run 'C:\zipA\install.cmd' 0 "Step 1 of 1: registering x86\\QuarnelScheduleMgr.dll for 32-bit programs" "Step 1 of 1 done." \
    '  "C:\windows\System32\cscript.exe" "C:\zipA\examples\tour.vbs"'
[ "$(registered)" = 'C:\zipA\x86\QuarnelScheduleMgr.dll' ] || fail "install.cmd registered $(registered)"
out=$(win cscript //nologo 'C:\zipA\examples\tour.vbs') || true
grep -q "Tour complete: nothing left behind." <<<"$out" || fail "the tour printed: $out"

other="QuarnelScheduleMgr is registered for 32-bit programs from another folder: C:\\zipA\\x86\\QuarnelScheduleMgr.dll."
refused 'C:\zipB\install.cmd' "$other"
refused 'C:\zipB\uninstall.cmd' "$other"
run 'C:\zipA\install.cmd' 0 "Step 1 of 1 done."
run 'C:\zipA\uninstall.cmd' 0 "Step 1 of 1: unregistering x86\\QuarnelScheduleMgr.dll for 32-bit programs" "Step 1 of 1 done."
[ "$(registered)" = none ] || fail "uninstall.cmd left the class registered from $(registered)"

# A registration written as a text with variables, as some installers write it: named expanded.
win reg add "$class" /ve /t REG_EXPAND_SZ /d '%SystemDrive%\elsewhere\QuarnelScheduleMgr.dll' /f >/dev/null ||
    fail "cannot write the class key"
refused 'C:\zipA\install.cmd' "QuarnelScheduleMgr is registered for 32-bit programs from another folder: C:\elsewhere\QuarnelScheduleMgr.dll."
win reg delete 'HKCR\CLSID\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}' /f >/dev/null || fail "cannot remove the class key"

win msiexec /i 'C:\x86.msi' /qn >/dev/null || fail "the x86 package did not install"
package_said="QuarnelScheduleMgr (32-bit) $version is installed by its Windows Installer package (Settings, Apps lists it as \"QuarnelScheduleMgr (32-bit)\")."
refused 'C:\zipA\install.cmd' "$package_said"
refused 'C:\zipA\uninstall.cmd' "$package_said"
win msiexec /x 'C:\x86.msi' /qn >/dev/null || fail "the x86 package did not uninstall"
[ "$(registered)" = none ] || fail "after the package's removal the class is registered from $(registered)"
finish
