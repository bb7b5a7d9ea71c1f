#!/usr/bin/env bash
# The installer packages proved as an administrator uses them, each case in a fresh prefix of
# its own (WORK/CASE/wineprefix, run through WORK/CASE/winerun):
#   msi_test.sh CASE WORK BUILD32 BUILD64 VERSION NEXT_VERSION TOUR
#   packages   both packages of VERSION made twice (the same bytes), and the packages of
#              NEXT_VERSION from modules whose bytes differ, for the upgrade
#   reference  both modules copied where the x64 package puts them and registered by the
#              regsvr32 of each width: the keys the packages' rows must equal
#   x64        the x86 package refused, then install, keys equal to the reference, the tour through both cscripts, a client in a
#              multithreaded apartment, a second install, uninstall: nothing left in either view
#   upgrade    VERSION, then NEXT_VERSION: one product, the new files, the same keys; uninstall
#   x86        the 32-bit package in a win32 prefix: install, the tour, uninstall, nothing left;
#              then the module registered by regsvr32 at the same place writes the same keys
set -uo pipefail

case=$1 work=$2 build32=$3 build64=$4 version=$5 next=$6 tour=$7
packages=$work/packages
dir=$work/$case
here=$(cd "$(dirname "$0")" && pwd)
make_msi=$here/../../packaging/msi/make_msi.sh
failures=0
export WINEDEBUG=-all

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
    [ -x "$dir/winerun" ] && { sh "$here/../../tools/warm_prefix.sh" stop "$dir"; WINEPREFIX=$dir/wineprefix wineserver -k 2>/dev/null; }
    if [ "$failures" -eq 0 ]; then
        rm -rf "$dir/wineprefix"  # a prefix takes more than a gigabyte; a failed case keeps its own
        echo "PASS"
        exit 0
    fi
    echo "$failures failure(s); the prefix stays in $dir/wineprefix"
    exit 1
}

windows_path() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# A program of the case's prefix; its streams go through a file (the prefix's service processes
# keep the streams of the process that starts them). Prints the output, returns the exit code.
win() {
    "$dir/winerun" "$@" </dev/null >"$dir/out.txt" 2>&1
    local status=$?
    tr -d '\r' <"$dir/out.txt"
    return $status
}

# A fresh prefix, kept warm by a waiting process of the given width's build.
fresh_prefix() {
    WINEPREFIX=$dir/wineprefix wineserver -k 2>/dev/null
    rm -rf "$dir/wineprefix"
    sh "$here/../../tools/warm_prefix.sh" start "$dir" "$1/qsm_idle.exe" || { fail "the prefix did not come up"; finish; }
}

# probe BUILD ARGS...: the test probe of that build's width.
probe() { local build=$1; shift; win "$build/msi_probe.exe" "$@"; }
dump() { probe "$1" dump "$(windows_path "$dir/$2.txt")" >/dev/null || fail "the registry dump $2 failed"; }

same_keys() {  # same_keys EXPECTED GOT WHAT
    if ! diff -u "$1" "$2" >"$dir/keys.diff"; then
        fail "$3 ($(grep -c '^[-+][^-+]' "$dir/keys.diff") lines differ; - expected, + got):"
        head -40 "$dir/keys.diff"
    fi
}

msi() {  # msi MSIEXEC /i|/x PACKAGE: a silent install or uninstall
    local out status
    out=$(win "$1" "$2" "$(windows_path "$3")" /qn); status=$?
    [ "$status" -eq 0 ] || fail "msiexec $2 $(basename "$3") exited $status: $out"
}

tour() {  # tour CSCRIPT: the user's tour through that host
    local out
    out=$(win "$1" //nologo "$(windows_path "$tour")")
    grep -q "Tour complete: nothing left behind." <<<"$out" || fail "the tour through $1 printed: $out"
}

# installed SOURCE TARGET: the module at its place in the prefix, byte for byte.
installed() {
    cmp -s "$1" "$dir/wineprefix/drive_c/$2" || fail "C:\\$2 is not $1 ($(ls -l "$dir/wineprefix/drive_c/$2" 2>&1))"
}

# The packages the installer keeps of what is installed (C:\windows\Installer).
cached_packages() { find "$dir/wineprefix/drive_c/windows/Installer" -type f 2>/dev/null | sort; }

# nothing_left FOLDER...: the package's folders are gone, and its cached copy.
nothing_left() {
    for f in "$@"; do [ ! -e "$dir/wineprefix/drive_c/$f" ] || fail "C:\\$f is still there: $(ls -A "$dir/wineprefix/drive_c/$f")"; done
    [ "$(cached_packages)" = "$cached_before" ] || fail "the installer's cache holds: $(cached_packages)"
}

upgrade_code() { msiinfo export "$1" Property | awk '$1 == "UpgradeCode" { print $2 }' | tr -d '\r'; }

products() {  # products BUILD PACKAGE EXPECTED_VERSION: exactly one product of the upgrade code
    local list
    list=$(probe "$1" products "$(upgrade_code "$2")")
    [ "$(grep -c . <<<"$list")" -eq 1 ] && grep -q " $3\$" <<<"$list" ||
        fail "expected one product, version $3; listed: '$list'"
}

property() { msiinfo export "$1" Property | awk -v p="$2" '$1 == p { print $2 }' | tr -d '\r'; }

x64_msi=$packages/QuarnelScheduleMgr-$version-x64.msi
x86_msi=$packages/QuarnelScheduleMgr-$version-x86.msi
next_msi=$packages/next/QuarnelScheduleMgr-$next-x64.msi
msiexec64='C:\windows\system32\msiexec.exe'
dir64='Program Files/QuarnelScheduleMgr'
dir32='Program Files (x86)/QuarnelScheduleMgr'
mkdir -p "$dir"

case $case in
packages)
    rm -rf "$packages"
    "$make_msi" "$version" "$build32" "$build64" "$packages" || { fail "make_msi.sh failed"; finish; }
    "$make_msi" "$version" "$build32" "$build64" "$packages/again" >/dev/null || fail "the second make_msi.sh failed"
    for package in "$x64_msi" "$x86_msi"; do
        cmp "$package" "$packages/again/$(basename "$package")" || fail "two builds of $(basename "$package") differ"
        info=$(msiinfo suminfo "$package")
        grep -qx "Author: QuarnelScheduleMgr" <<<"$info" && grep -q "^Subject: QuarnelScheduleMgr.* $version\$" <<<"$info" ||
            fail "the summary information of $(basename "$package") does not name the product and version: $info"
        [ "$(property "$package" ALLUSERS)" = 1 ] || fail "$(basename "$package") does not install per machine"
        [ "$(property "$package" ProductVersion)" = "$version" ] || fail "$(basename "$package") has ProductVersion $(property "$package" ProductVersion)"
    done
    # The next version's modules differ from this one's in their bytes (a tail the loader ignores),
    # so that the upgrade's files can be told from the ones it replaces.
    for width in 32 64; do
        build=$build32; [ $width = 64 ] && build=$build64
        fake=$packages/next/build$width
        mkdir -p "$fake"
        ln -sf "$build/winerun" "$build/qsm_msi_rows.exe" "$fake/"
        { cat "$build/QuarnelScheduleMgr.dll"; printf 'next version %s' "$next"; } >"$fake/QuarnelScheduleMgr.dll"
    done
    "$make_msi" "$next" "$packages/next/build32" "$packages/next/build64" "$packages/next" >/dev/null ||
        fail "make_msi.sh of the next version failed"
    [ "$(upgrade_code "$next_msi")" = "$(upgrade_code "$x64_msi")" ] || fail "the upgrade code changed with the version"
    [ "$(property "$next_msi" ProductCode)" != "$(property "$x64_msi" ProductCode)" ] || fail "the product code did not change with the version"
    ;;
reference)
    fresh_prefix "$build64"
    mkdir -p "$dir/wineprefix/drive_c/$dir64" "$dir/wineprefix/drive_c/$dir32"
    cp "$build64/QuarnelScheduleMgr.dll" "$dir/wineprefix/drive_c/$dir64/"
    cp "$build32/QuarnelScheduleMgr.dll" "$dir/wineprefix/drive_c/$dir32/"
    win 'C:\windows\syswow64\regsvr32.exe' /s 'C:\Program Files (x86)\QuarnelScheduleMgr\QuarnelScheduleMgr.dll' ||
        fail "the 32-bit registration failed"
    win 'C:\windows\system32\regsvr32.exe' /s 'C:\Program Files\QuarnelScheduleMgr\QuarnelScheduleMgr.dll' ||
        fail "the 64-bit registration failed"
    dump "$build64" registered
    grep -q 'inprocserver32 | @ = 1:"C:\\Program Files\\QuarnelScheduleMgr' "$dir/registered.txt" &&
        grep -q 'inprocserver32 | @ = 1:"C:\\Program Files (x86)\\QuarnelScheduleMgr' "$dir/registered.txt" ||
        fail "the registration wrote no class of either width"
    ;;
x64)
    fresh_prefix "$build64"
    dump "$build64" before
    cached_before=$(cached_packages)
    # The x86 package refuses 64-bit Windows, where the x64 package serves both widths.
    win "$msiexec64" /i "$(windows_path "$x86_msi")" /qn >/dev/null && fail "the x86 package installed on 64-bit Windows"
    nothing_left "$dir64" "$dir32"
    msi "$msiexec64" /i "$x64_msi"
    installed "$build64/QuarnelScheduleMgr.dll" "$dir64/QuarnelScheduleMgr.dll"
    installed "$build32/QuarnelScheduleMgr.dll" "$dir32/QuarnelScheduleMgr.dll"
    dump "$build64" installed
    same_keys "$work/reference/registered.txt" "$dir/installed.txt" "the installed keys differ from what regsvr32 of both widths writes"
    tour 'C:\windows\system32\cscript.exe'
    tour 'C:\windows\syswow64\cscript.exe'
    # The release's C++ client in a multithreaded apartment: the object lives in an apartment of
    # its own and is reached through a proxy built from the interface keys.
    out=$(win "$build64/tests/examples/scheduler_tour.exe" mta) || fail "the client in a multithreaded apartment: $out"
    # The same version again repairs or is refused; it never makes a second product.
    win "$msiexec64" /i "$(windows_path "$x64_msi")" /qn >/dev/null
    echo "a second install of the same version: msiexec exited $?"
    products "$build64" "$x64_msi" "$version"
    msi "$msiexec64" /x "$x64_msi"
    nothing_left "$dir64" "$dir32"
    dump "$build64" after
    same_keys "$dir/before.txt" "$dir/after.txt" "the uninstall left keys behind or took others"
    ;;
upgrade)
    fresh_prefix "$build64"
    dump "$build64" before
    cached_before=$(cached_packages)
    msi "$msiexec64" /i "$x64_msi"
    msi "$msiexec64" /i "$next_msi"
    products "$build64" "$next_msi" "$next"
    installed "$packages/next/build64/QuarnelScheduleMgr.dll" "$dir64/QuarnelScheduleMgr.dll"
    installed "$packages/next/build32/QuarnelScheduleMgr.dll" "$dir32/QuarnelScheduleMgr.dll"
    dump "$build64" upgraded
    same_keys "$work/reference/registered.txt" "$dir/upgraded.txt" "the upgraded keys differ from what regsvr32 of both widths writes"
    tour 'C:\windows\system32\cscript.exe'
    tour 'C:\windows\syswow64\cscript.exe'
    msi "$msiexec64" /x "$next_msi"
    nothing_left "$dir64" "$dir32"
    dump "$build64" after
    same_keys "$dir/before.txt" "$dir/after.txt" "the uninstall after the upgrade left keys behind or took others"
    ;;
x86)
    fresh_prefix "$build32"
    dump "$build32" before
    cached_before=$(cached_packages)
    msi msiexec /i "$x86_msi"
    installed "$build32/QuarnelScheduleMgr.dll" "$dir64/QuarnelScheduleMgr.dll"
    dump "$build32" installed
    tour 'C:\windows\system32\cscript.exe'
    msi msiexec /x "$x86_msi"
    nothing_left "$dir64"
    dump "$build32" after
    same_keys "$dir/before.txt" "$dir/after.txt" "the uninstall left keys behind or took others"
    mkdir -p "$dir/wineprefix/drive_c/$dir64"
    cp "$build32/QuarnelScheduleMgr.dll" "$dir/wineprefix/drive_c/$dir64/"
    win regsvr32 /s 'C:\Program Files\QuarnelScheduleMgr\QuarnelScheduleMgr.dll' || fail "regsvr32 failed"
    dump "$build32" registered
    same_keys "$dir/registered.txt" "$dir/installed.txt" "the installed keys differ from what regsvr32 writes"
    ;;
*)
    echo "msi_test.sh: no such case: $case" >&2; exit 2 ;;
esac
finish
