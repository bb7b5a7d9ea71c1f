#!/usr/bin/env bash
# Makes the release from the two build folders into DIST_DIR (emptied first): the zip, the MSI
# packages when packaging/msi/ makes them, and SHA256SUMS over all of them; prints their paths.
#   dist.sh VERSION BUILD32_DIR BUILD64_DIR DIST_DIR
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: dist.sh VERSION BUILD32_DIR BUILD64_DIR DIST_DIR" >&2; exit 2; }
version=$1 build32=$2 build64=$3 dist=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# Every artifact carries the last commit's time, wherever and whenever it is made.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

rm -rf "$dist"
mkdir -p "$dist"
"$here/make_zip.sh" "$version" "$build32" "$build64" "$dist" >/dev/null
if [ -x "$here/msi/make_msi.sh" ]; then
    "$here/msi/make_msi.sh" "$version" "$build32" "$build64" "$dist" >/dev/null
fi
cd "$dist"
artifacts=(QuarnelScheduleMgr-"$version".zip)
for msi in QuarnelScheduleMgr-"$version"-*.msi; do [ -f "$msi" ] && artifacts+=("$msi"); done
sha256sum "${artifacts[@]}" > SHA256SUMS
for file in "${artifacts[@]}" SHA256SUMS; do echo "$PWD/$file"; done
