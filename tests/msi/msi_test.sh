#!/usr/bin/env bash
# The installer packages proved as an administrator uses them, each case in a fresh prefix of
# its own (WORK/CASE/wineprefix, run through WORK/CASE/winerun):
#   msi_test.sh CASE WORK BUILD32 BUILD64 VERSION NEXT_VERSION TOUR
#   packages   the release of VERSION made by dist.sh twice (the same bytes), its packages' codes
#              and File table; packages that differ from it in one file or in one table, whose
#              package codes must differ; and the release of NEXT_VERSION from modules whose
#              bytes differ, for the upgrade
#   reference  both modules copied where the x64 package puts them and registered by the
#              regsvr32 of each width: the keys the packages' rows must equal
#   x64        the x86 package and a chosen folder refused, then install: the zip's files beside
#              the modules, the install location, keys equal to the reference, the installed tour
#              through both cscripts, a client in a multithreaded apartment, a second install,
#              uninstall: nothing left in either view
#   upgrade    VERSION, then NEXT_VERSION: one product, the new files, the same keys; uninstall
#   x86        the 32-bit package in a win32 prefix: a chosen folder refused, install, the zip's
#              files, the install location, the tour, uninstall, nothing left; then the module
#              registered by regsvr32 at the same place writes the same keys
set -uo pipefail

case=$1 work=$2 build32=$3 build64=$4 version=$5 next=$6 tour=$7
packages=$work/packages
dir=$work/$case
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
make_msi=$root/packaging/msi/make_msi.sh

source "$here/../support/prefix_case.sh"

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

tour() {  # tour CSCRIPT [SCRIPT]: the user's tour through that host, the repository's unless named
    local out
    out=$(win "$1" //nologo "${2:-$(windows_path "$tour")}")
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

# installed_as_zip ZIP FOLDER WIDTH [all]: the prefix's FOLDER holds exactly what a package takes
# from the zip for it, byte for byte: the zip's WIDTH folder, its top-level files but the
# scripts, and with "all" its other folders (docs, examples, include).
installed_as_zip() {
    local zip=$1 target=$dir/wineprefix/drive_c/$2 width=$3 scope=${4:-} pairs got file
    rm -rf "$dir/zip" && unzip -q "$zip" -d "$dir/zip" || { fail "cannot unpack $zip"; return; }
    # "installed-path zip-path" for each file the folder must hold
    pairs=$(cd "$dir/zip" && find . -type f | sed 's|^\./||' | while read -r file; do
        case $file in
            "$width"/*) echo "${file#*/} $file" ;;
            x86/* | x64/* | *.cmd) ;;
            */*) [ "$scope" != all ] || echo "$file $file" ;;
            *) echo "$file $file" ;;
        esac
    done | LC_ALL=C sort)
    got=$(cd "$target" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ "$got" = "$(cut -d' ' -f1 <<<"$pairs")" ] ||
        fail "C:\\$2 does not hold the zip's files (< expected, > got): $(diff <(cut -d' ' -f1 <<<"$pairs") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
    for file in QuarnelScheduleMgr.dll QuarnelScheduleMgr.tlb LICENSE ${scope:+examples/tour.vbs docs/reference.md include/QuarnelScheduleMgr.h}; do
        grep -qx "$file" <<<"$got" || fail "C:\\$2 has no $file"
    done
    while read -r file from; do
        cmp -s "$dir/zip/$from" "$target/$file" || fail "C:\\$2\\$file is not the zip's $from"
    done <<<"$pairs"
}

# install_location PACKAGE FOLDER: Apps names FOLDER as the product's install location.
install_location() {
    local code out
    code=$(property "$1" ProductCode)
    out=$(win reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" /v InstallLocation)
    grep -qxF "    InstallLocation    REG_SZ    $2" <<<"$out" || fail "expected the install location $2; the Uninstall key says: $out"
}

# refused_folder MSIEXEC PACKAGE PROPERTY: a folder of one's own is refused (1603, seen as 67) and
# nothing is installed.
refused_folder() {
    local status
    win "$1" /i "$(windows_path "$2")" /qn "$3=C:\\Chosen" >/dev/null
    status=$?
    [ "$status" -eq 67 ] || fail "$(basename "$2") with $3 given: expected msiexec to refuse with 1603 (67), got $status"
    [ ! -e "$dir/wineprefix/drive_c/Chosen" ] || fail "$(basename "$2") with $3 given made C:\\Chosen"
}

upgrade_code() { msiinfo export "$1" Property | awk '$1 == "UpgradeCode" { print $2 }' | tr -d '\r'; }

products() {  # products BUILD PACKAGE EXPECTED_VERSION: exactly one product of the upgrade code
    local list
    list=$(probe "$1" products "$(upgrade_code "$2")")
    [ "$(grep -c . <<<"$list")" -eq 1 ] && grep -q " $3\$" <<<"$list" ||
        fail "expected one product, version $3; listed: '$list'"
}

property() { msiinfo export "$1" Property | awk -v p="$2" '$1 == p { print $2 }' | tr -d '\r'; }
package_code() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }

x64_msi=$packages/QuarnelScheduleMgr-$version-x64.msi
x86_msi=$packages/QuarnelScheduleMgr-$version-x86.msi
next_msi=$packages/next/dist/QuarnelScheduleMgr-$next-x64.msi
zip=$packages/QuarnelScheduleMgr-$version.zip
next_zip=$packages/next/dist/QuarnelScheduleMgr-$next.zip
msiexec64='C:\windows\system32\msiexec.exe'
dir64='Program Files/QuarnelScheduleMgr'
dir32='Program Files (x86)/QuarnelScheduleMgr'
mkdir -p "$dir"

case $case in
packages)
    rm -rf "$packages"
    # One date for every release made here, so that the packages differ only where they are
    # made to (dist.sh takes it as given).
    export SOURCE_DATE_EPOCH=1798761600
    "$root/packaging/dist.sh" "$version" "$build32" "$build64" "$packages" >/dev/null || { fail "dist.sh failed"; finish; }
    "$root/packaging/dist.sh" "$version" "$build32" "$build64" "$packages/again" >/dev/null || fail "the second dist.sh failed"
    for package in "$x64_msi" "$x86_msi"; do
        cmp "$package" "$packages/again/$(basename "$package")" || fail "two builds of $(basename "$package") differ"
        info=$(msiinfo suminfo "$package")
        grep -qx "Author: QuarnelScheduleMgr" <<<"$info" && grep -q "^Subject: QuarnelScheduleMgr.* $version\$" <<<"$info" ||
            fail "the summary information of $(basename "$package") does not name the product and version: $info"
        [ "$(property "$package" ALLUSERS)" = 1 ] || fail "$(basename "$package") does not install per machine"
        [ "$(property "$package" ProductVersion)" = "$version" ] || fail "$(basename "$package") has ProductVersion $(property "$package" ProductVersion)"
        msiinfo export "$package" LaunchCondition | grep -q "installs to a fixed folder" ||
            fail "$(basename "$package") does not say why it refuses a folder of one's own"
    done
    # Each module is a versioned file: its File row carries the version of its version resource.
    for row in "$x64_msi Module64" "$x64_msi Module32" "$x86_msi Module32"; do
        got=$(msiinfo export ${row% *} File | awk -F'\t' -v id="${row#* }" '$1 == id { print $5 }' | tr -d '\r')
        [ "$got" = "$version.0" ] || fail "the File row ${row#* } of $(basename "${row% *}") has the version '$got', not $version.0"
    done
    [ "$(property "$x64_msi" ProductCode)" != "$(property "$x86_msi" ProductCode)" ] ||
        fail "the x64 and the x86 package have one product code: $(property "$x64_msi" ProductCode)"
    [ "$(package_code "$x64_msi")" != "$(package_code "$x86_msi")" ] || fail "the x64 and the x86 package have one package code"

    # The package code follows the content. One file changed (LICENSE in the zip, same size), and
    # one table changed (the x86 package without its 64-bit refusal, by a copy of make_msi.sh
    # beside an edited copy of the package source): each gives new package codes, while what
    # is the same stays the same bytes.
    changed=$packages/changed-file
    mkdir -p "$changed/zip"
    (cd "$changed/zip" && unzip -q "$packages/QuarnelScheduleMgr-$version.zip" && sed -i 's/^MIT License$/MIT Licence/' LICENSE &&
        grep -q '^MIT Licence$' LICENSE && zip -q -X -r "$changed/QuarnelScheduleMgr-$version.zip" .) || fail "cannot change the zip"
    "$make_msi" "$version" "$build32" "$build64" "$changed" >/dev/null || fail "make_msi.sh on the changed zip failed"
    edited=$packages/changed-table
    mkdir -p "$edited/packaging/msi"
    cp "$make_msi" "$edited/packaging/msi/"
    grep -v '<Condition Message="This package is for 32-bit Windows' "$root/packaging/msi/QuarnelScheduleMgr.wxs" \
        >"$edited/packaging/msi/QuarnelScheduleMgr.wxs"
    cp "$packages/QuarnelScheduleMgr-$version.zip" "$edited/"
    "$edited/packaging/msi/make_msi.sh" "$version" "$build32" "$build64" "$edited" >/dev/null || fail "the edited make_msi.sh failed"
    [ "$(msiinfo export "$edited/$(basename "$x86_msi")" LaunchCondition | grep -c 'for 32-bit Windows')" -eq 0 ] ||
        fail "the edited package source still refuses 64-bit Windows"
    cmp -s "$edited/$(basename "$x64_msi")" "$x64_msi" || fail "the copy of make_msi.sh makes another x64 package than the release's"
    for package in "$changed/$(basename "$x64_msi")" "$changed/$(basename "$x86_msi")" "$edited/$(basename "$x86_msi")"; do
        original=$packages/$(basename "$package")
        [ "$(package_code "$package")" != "$(package_code "$original")" ] ||
            fail "$package has the package code of $original: $(package_code "$package")"
        [ "$(property "$package" ProductCode)" = "$(property "$original" ProductCode)" ] ||
            fail "$package has another product code than $original, of the same version and width"
    done
    [ "$(msiinfo export "$changed/$(basename "$x64_msi")" File)" = "$(msiinfo export "$x64_msi" File)" ] ||
        fail "the changed LICENSE changed the File table too: the change is not one of a file alone"
    echo "package codes: x64 $(package_code "$x64_msi"), x86 $(package_code "$x86_msi");" \
        "with another LICENSE: x64 $(package_code "$changed/$(basename "$x64_msi")"), x86 $(package_code "$changed/$(basename "$x86_msi")");" \
        "x86 without its refusal: $(package_code "$edited/$(basename "$x86_msi")")"
    echo "product codes: x64 $(property "$x64_msi" ProductCode), x86 $(property "$x86_msi" ProductCode)"

    # The next version's modules differ from this one's in their bytes (a tail the loader ignores),
    # so that the upgrade's files can be told from the ones it replaces.
    for width in 32 64; do
        build=$build32; [ $width = 64 ] && build=$build64
        fake=$packages/next/build$width
        mkdir -p "$fake"
        ln -sf "$build/winerun" "$build/qsm_msi_rows.exe" "$build/contract" "$build/QuarnelScheduleMgr.manifest" \
            "$build/scheduler_tour.exe.manifest" "$fake/"
        { cat "$build/QuarnelScheduleMgr.dll"; printf 'next version %s' "$next"; } >"$fake/QuarnelScheduleMgr.dll"
    done
    "$root/packaging/dist.sh" "$next" "$packages/next/build32" "$packages/next/build64" "$packages/next/dist" >/dev/null ||
        fail "dist.sh of the next version failed"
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
    # The folders are fixed.
    refused_folder "$msiexec64" "$x64_msi" INSTALLDIR64
    refused_folder "$msiexec64" "$x64_msi" INSTALLDIR32
    nothing_left "$dir64" "$dir32"
    msi "$msiexec64" /i "$x64_msi"
    installed "$build64/QuarnelScheduleMgr.dll" "$dir64/QuarnelScheduleMgr.dll"
    installed "$build32/QuarnelScheduleMgr.dll" "$dir32/QuarnelScheduleMgr.dll"
    installed_as_zip "$zip" "$dir64" x64 all
    installed_as_zip "$zip" "$dir32" x86
    install_location "$x64_msi" 'C:\Program Files\QuarnelScheduleMgr\'
    dump "$build64" installed
    same_keys "$work/reference/registered.txt" "$dir/installed.txt" "the installed keys differ from what regsvr32 of both widths writes"
    tour 'C:\windows\system32\cscript.exe' 'C:\Program Files\QuarnelScheduleMgr\examples\tour.vbs'
    tour 'C:\windows\syswow64\cscript.exe' 'C:\Program Files\QuarnelScheduleMgr\examples\tour.vbs'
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
    installed_as_zip "$next_zip" "$dir64" x64 all
    installed_as_zip "$next_zip" "$dir32" x86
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
    refused_folder msiexec "$x86_msi" INSTALLDIR32
    nothing_left "$dir64"
    msi msiexec /i "$x86_msi"
    installed "$build32/QuarnelScheduleMgr.dll" "$dir64/QuarnelScheduleMgr.dll"
    installed_as_zip "$zip" "$dir64" x86 all
    install_location "$x86_msi" 'C:\Program Files\QuarnelScheduleMgr\'
    dump "$build32" installed
    tour 'C:\windows\system32\cscript.exe' 'C:\Program Files\QuarnelScheduleMgr\examples\tour.vbs'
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
