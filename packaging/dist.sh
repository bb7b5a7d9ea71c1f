#!/usr/bin/env bash
# Makes the release from the two build folders into DIST_DIR (emptied first): the zip, the MSI
# packages when packaging/msi/ makes them, and SHA256SUMS over all of them; prints their paths.
#   dist.sh VERSION BUILD32_DIR BUILD64_DIR DIST_DIR
# Given a certificate (QSM_SIGN_PKCS12 and QSM_SIGN_PASSWORD_FILE, see sign.sh), the modules are
# signed before they are packaged and the MSI packages after they are built. The certificate is
# checked before anything is made; DIST_DIR gets the files only once all of them are done, so a
# failure leaves it empty and never holds an unsigned file where a signed one was asked for.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: dist.sh VERSION BUILD32_DIR BUILD64_DIR DIST_DIR" >&2; exit 2; }
version=$1 build32=$2 build64=$3 dist=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# Every artifact carries the last commit's time, wherever and whenever it is made.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

rm -rf "$dist"
mode=$("$here/sign.sh" mode)
[ "$mode" = unsigned ] || signer=$("$here/sign.sh" check "$build32/QuarnelScheduleMgr.dll")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
out=$stage/release
if [ "$mode" = signed ]; then
    mkdir -p "$stage/x86" "$stage/x64"
    cp "$build32/QuarnelScheduleMgr.dll" "$stage/x86/"
    cp "$build64/QuarnelScheduleMgr.dll" "$stage/x64/"
    "$here/sign.sh" sign "$stage/x86/QuarnelScheduleMgr.dll" "$stage/x64/QuarnelScheduleMgr.dll"
    export QSM_MODULE32=$stage/x86/QuarnelScheduleMgr.dll QSM_MODULE64=$stage/x64/QuarnelScheduleMgr.dll
fi
"$here/make_zip.sh" "$version" "$build32" "$build64" "$out" >/dev/null
if [ -x "$here/msi/make_msi.sh" ]; then
    "$here/msi/make_msi.sh" "$version" "$build32" "$build64" "$out" >/dev/null
fi
msis=()
for msi in "$out"/QuarnelScheduleMgr-"$version"-*.msi; do [ -f "$msi" ] && msis+=("$msi"); done
[ "$mode" = unsigned ] || "$here/sign.sh" sign "${msis[@]}"
artifacts=(QuarnelScheduleMgr-"$version".zip "${msis[@]#$out/}")
(cd "$out" && sha256sum "${artifacts[@]}" > SHA256SUMS)

mkdir -p "$dist"
mv "${artifacts[@]/#/$out/}" "$out/SHA256SUMS" "$dist/"
[ "$mode" = unsigned ] || echo "signed by $signer"
for file in "${artifacts[@]}" SHA256SUMS; do echo "$dist/$file"; done
