#!/usr/bin/env bash
# Use without registering, proved in fresh 64-bit prefixes where nothing of the server is
# registered, with the folders of the release's zip:
#   regfree_test.sh CASE WORK BUILD32 BUILD64 TOUR
#   zip        the zip made from both builds and unpacked in WORK/zip
#   external   each width's client with its application manifest beside it, the assembly
#              manifest beside the module (both beside the client, or the zip's folder in a
#              subfolder named after the assembly); the C++ example and the tour (through a copy of
#              each width's cscript.exe with its own manifest) the same way; and the folders
#              that do not match the manifests: the other width's, one without the module, an
#              assembly of another version, the module without its assembly manifest; and the
#              module loaded by a client without any manifest, which answers as unregistered
#   embedded   each width's client with the application manifest embedded in it
#   around     each width's client activating a context made from the application manifest
#              only around creating its objects
# Each case of a prefix (a width and an apartment kind) starts with no key of the server in
# either registry view. A case in a single-threaded apartment leaves none; one in a
# multithreaded apartment leaves no class or ProgID key (Wine's marshaler registers the type
# library and its interfaces while it loads the library by file name), and those keys are
# removed again before the next case.
set -uo pipefail

case=$1 work=$2 build32=$3 build64=$4 tour=$5
dir=$work/$case
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
unpacked=$work/zip/unpacked

source "$here/../support/prefix_case.sh"

drive=$dir/wineprefix/drive_c
keys() { win "$build64/msi_probe.exe" dump 'C:\keys.txt' >/dev/null || fail "the registry dump failed"; }

# Before a case: no key of the server in either view.
clean_before() {
    keys
    [ ! -s "$drive/keys.txt" ] || { fail "$1: the server's keys exist before the case:"; head -5 "$drive/keys.txt"; }
}

# After a case: none in a single-threaded apartment; no class or ProgID key in a multithreaded
# one, whose type library and interface keys then go again.
clean_after() {
    local name=$1 apartment=$2
    keys
    if [ "$apartment" = sta ]; then
        [ ! -s "$drive/keys.txt" ] || { fail "$name left keys:"; head -5 "$drive/keys.txt"; }
        return
    fi
    if grep -qiE '^(32|64)\\(clsid|quarnelschedulemgr)' "$drive/keys.txt"; then
        fail "$name left class or ProgID keys:"
        grep -iE '^(32|64)\\(clsid|quarnelschedulemgr)' "$drive/keys.txt" | head -5
    fi
    echo "  after it: $(grep -ciE '^(32|64)\\typelib\\\{[^\\ ]*\}$' "$drive/keys.txt") TypeLib and" \
        "$(grep -ciE '^(32|64)\\interface\\\{[^\\ ]*\}$' "$drive/keys.txt") Interface keys in the two views, removed"
    for key in 'TypeLib\{6A3E1F42-9C07-4B5D-8E21-3D47C0B9A512}' 'Interface\{7D5B3A21-E86C-4F07-93A4-B12C6E8D0F54}' \
               'Interface\{C3E8F6A0-1D49-4A72-8B5E-04F7A2D9C136}' 'Interface\{09F4B7D2-6A18-4E3C-A5F1-D83B2C7E4A69}'; do
        for view in 64 32; do win 'C:\windows\system32\reg.exe' delete "HKCR\\$key" /f /reg:$view >/dev/null; done
    done
}

# run NAME APARTMENT VERDICT PROGRAM ARGS...: one case, whose output's last line is VERDICT.
run() {
    local name=$1 apartment=$2 verdict=$3 out
    shift 3
    clean_before "$name"
    out=$(win "$@")
    if [ "$(grep -v '^[[:space:]]*$' <<<"$out" | tail -1)" = "$verdict" ]; then
        echo "case $name: passed"
        sed 's/^/    /' <<<"$out"
    else
        fail "case $name: expected the last line '$verdict'; the run printed:"
        echo "$out"
    fi
    clean_after "$name" "$apartment"
}

# folder WIDTH TARGET: the zip's folder of the width (x86 or x64) copied to C:\TARGET.
folder() { mkdir -p "$drive/$2" && cp "$unpacked/$1"/* "$drive/$2/"; }
build_of() { [ "$1" = 32 ] && echo "$build32" || echo "$build64"; }
arch_of() { [ "$1" = 32 ] && echo x86 || echo x64; }

mkdir -p "$dir"
case $case in
zip)
    rm -rf "$work/zip"
    zip=$("$root/packaging/make_zip.sh" "$(sed -n 's/^project(QuarnelScheduleMgr VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")" \
        "$build32" "$build64" "$work/zip") || { fail "make_zip.sh failed"; finish; }
    unzip -q "$zip" -d "$unpacked" || fail "unzip failed"
    for f in x86/QuarnelScheduleMgr.manifest x64/QuarnelScheduleMgr.manifest \
             examples/cpp/x86/scheduler_tour.exe.manifest examples/cpp/x64/scheduler_tour.exe.manifest; do
        [ -f "$unpacked/$f" ] || fail "the zip has no $f"
    done
    ;;
external)
    fresh_prefix "$build64"
    for width in 32 64; do
        build=$(build_of $width) arch=$(arch_of $width) app=app$width
        folder "$arch" "$app"
        cp "$build/tests/regfree/regfree_client.exe" "$build/tests/examples/scheduler_tour.exe" "$drive/$app/"
        cp "$unpacked/examples/cpp/$arch/scheduler_tour.exe.manifest" "$drive/$app/"
        cp "$unpacked/examples/cpp/$arch/scheduler_tour.exe.manifest" "$drive/$app/regfree_client.exe.manifest"
        host=system32; [ $width = 32 ] && host=syswow64
        cp "$drive/windows/$host/cscript.exe" "$drive/$app/"
        cp "$unpacked/examples/cpp/$arch/scheduler_tour.exe.manifest" "$drive/$app/cscript.exe.manifest"
        for apartment in sta mta; do
            run "$width-bit client, $apartment" $apartment PASS "C:\\$app\\regfree_client.exe" $apartment
            run "$width-bit C++ example, $apartment" $apartment "C++ tour complete: nothing left behind." \
                "C:\\$app\\scheduler_tour.exe" $apartment
        done
        cp "$tour" "$drive/tour.vbs"
        run "$width-bit tour through cscript.exe with its own manifest" sta "Tour complete: nothing left behind." \
            "C:\\$app\\cscript.exe" //nologo 'C:\tour.vbs'
        # The width's folder as it is, named after the assembly, beside the program.
        folder "$arch" "sub$width/QuarnelScheduleMgr"
        cp "$build/tests/regfree/regfree_client.exe" "$drive/sub$width/"
        cp "$unpacked/examples/cpp/$arch/scheduler_tour.exe.manifest" "$drive/sub$width/regfree_client.exe.manifest"
        run "$width-bit client, the folder beside it as QuarnelScheduleMgr\\" sta PASS "C:\\sub$width\\regfree_client.exe" sta
        # Neither a context nor the registry knows the server: the answers of an unregistered one.
        mkdir -p "$drive/unknown$width"
        cp "$unpacked/$arch/QuarnelScheduleMgr.dll" "$build/tests/regfree/regfree_client.exe" "$drive/unknown$width/"
        run "$width-bit client, the module loaded without a manifest" sta PASS \
            "C:\\unknown$width\\regfree_client.exe" sta --unknown
    done
    # Folders that do not match the manifests: the program starts, and creating the object fails.
    mismatch() {  # mismatch NAME FOLDER CLSID_RESULT PROGID_RESULT
        local out
        clean_before "$1"
        out=$(win "C:\\$2\\regfree_client.exe" sta)
        if grep -q "by CLSID:"$'\n'"  FAIL created: expected 0x00000000, got $3" <<<"$out" &&
           grep -q "by ProgID QuarnelScheduleMgr.JobScheduler.1:"$'\n'"  FAIL created: expected 0x00000000, got $4" <<<"$out"; then
            echo "case $1: creating by CLSID answers $3, by ProgID $4"
        else
            fail "case $1: expected creation to answer $3 by CLSID and $4 by ProgID; the run printed:"
            echo "$out"
        fi
        clean_after "$1" sta
    }
    for target in otherwidth missing version alone; do
        mkdir -p "$drive/$target"
        cp "$build64/tests/regfree/regfree_client.exe" "$drive/$target/"
        cp "$unpacked/examples/cpp/x64/scheduler_tour.exe.manifest" "$drive/$target/regfree_client.exe.manifest"
    done
    cp "$unpacked"/x86/* "$drive/otherwidth/"
    cp "$unpacked/x64/QuarnelScheduleMgr.manifest" "$drive/missing/"
    cp "$unpacked/x64/QuarnelScheduleMgr.dll" "$drive/version/"
    cp "$unpacked/x64/QuarnelScheduleMgr.dll" "$drive/alone/"
    sed 's/\(name="QuarnelScheduleMgr" version="[0-9]*\.[0-9]*\.\)[0-9]*/\19/' "$unpacked/x64/QuarnelScheduleMgr.manifest" \
        >"$drive/version/QuarnelScheduleMgr.manifest"
    grep -q 'name="QuarnelScheduleMgr" version="[0-9]*\.[0-9]*\.9\.' "$drive/version/QuarnelScheduleMgr.manifest" ||
        fail "the assembly manifest of another version was not made"
    mismatch "64-bit client, the 32-bit folder" otherwidth 0x80070005 0x80070005
    mismatch "64-bit client, no module beside the assembly manifest" missing 0x80070005 0x80070005
    mismatch "64-bit client, an assembly of another version" version 0x80040154 0x800401F3
    mismatch "64-bit client, the module without its assembly manifest" alone 0x80040154 0x800401F3
    ;;
embedded)
    fresh_prefix "$build64"
    for width in 32 64; do
        build=$(build_of $width) app=app$width
        folder "$(arch_of $width)" "$app"
        cp "$build/tests/regfree/regfree_client_embedded.exe" "$drive/$app/"
        for apartment in sta mta; do
            run "$width-bit client with its manifest embedded, $apartment" $apartment PASS \
                "C:\\$app\\regfree_client_embedded.exe" $apartment
        done
    done
    ;;
around)
    fresh_prefix "$build64"
    for width in 32 64; do
        build=$(build_of $width) arch=$(arch_of $width) app=app$width
        folder "$arch" "$app"
        cp "$unpacked/examples/cpp/$arch/scheduler_tour.exe.manifest" "$drive/$app/"
        mkdir -p "$drive/client$width"
        cp "$build/tests/regfree/regfree_client.exe" "$drive/client$width/"
        for apartment in sta mta; do
            run "$width-bit client, context active around creation only, $apartment" $apartment PASS \
                "C:\\client$width\\regfree_client.exe" $apartment "C:\\$app\\scheduler_tour.exe.manifest"
        done
    done
    ;;
*)
    echo "regfree_test.sh: no such case: $case" >&2; exit 2 ;;
esac
finish
