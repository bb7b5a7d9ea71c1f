#!/usr/bin/env bash
# Makes OUT_DIR/QuarnelScheduleMgr-VERSION.zip from the 32-bit and the 64-bit build folder and
# the sources, and prints its path:
#   README.md       the user's guide (packaging/zip/README.md), closed by the repository
#                   README's list of known platform limits, which the reference links to
#   LICENSE, CHANGELOG.md, install.cmd, uninstall.cmd
#   x86/ and x64/   each width's QuarnelScheduleMgr.dll with its type library
#   include/        the generated QuarnelScheduleMgr.h and QuarnelScheduleMgr_i.c
#   docs/           the reference
#   examples/       every script of examples/ and the C++ client (cpp/)
# The same inputs give the same bytes: the entries are sorted, carry no extra fields, have the
# same permissions and are all dated SOURCE_DATE_EPOCH (the last commit's time unless given).
#   make_zip.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: make_zip.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR" >&2; exit 2; }
version=$1 build32=$2 build64=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
zip=$(mkdir -p "$out" && cd "$out" && pwd)/QuarnelScheduleMgr-$version.zip

# The zip format's dates start in 1980; a tree without history is dated then.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] && [ "$epoch" -ge 315532800 ] || epoch=315532800

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
put() {  # put FOLDER FILE...: copies the files into the staging folder's FOLDER
    local folder=$stage/$1
    shift
    mkdir -p "$folder"
    for file in "$@"; do
        [ -f "$file" ] || { echo "make_zip: missing $file" >&2; exit 1; }
        cp "$file" "$folder/"
    done
}
put x86 "$build32/QuarnelScheduleMgr.dll" "$build32/contract/QuarnelScheduleMgr.tlb"
put x64 "$build64/QuarnelScheduleMgr.dll" "$build64/contract/QuarnelScheduleMgr.tlb"
put include "$build32/contract/QuarnelScheduleMgr.h" "$build32/contract/QuarnelScheduleMgr_i.c"
put . "$root/LICENSE" "$root/CHANGELOG.md"
put docs "$root/docs/reference.md"
# Every file of examples/, each in its folder.
(cd "$root" && find examples -type f | LC_ALL=C sort) | while read -r file; do put "$(dirname "$file")" "$root/$file"; done
# The guide's links resolve inside the zip as the repository's do: README.md at the top, the
# reference in docs/, the examples in examples/.
{
    cat "$here/zip/README.md"
    echo
    sed -n '/^## Known platform limits/,/^## /p' "$root/README.md" | sed '$ { /^## /d }'
} > "$stage/README.md"
# The scripts share their steps; each gets its own copy, with the line ends cmd expects.
for script in install uninstall; do
    cat "$here/zip/$script.cmd" "$here/zip/steps.cmd" | sed 's/\r\?$/\r/' > "$stage/$script.cmd"
done

export TZ=UTC
find "$stage" -exec touch -h -d "@$epoch" {} +
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
rm -f "$zip"
(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -D -9 "$zip" -@)
echo "$zip"
