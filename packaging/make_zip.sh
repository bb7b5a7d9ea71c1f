#!/usr/bin/env bash
# Makes OUT_DIR/QuarnelScheduleMgr-VERSION.zip from the 32-bit and the 64-bit build folder and
# the sources, and prints its path:
#   README.md       the user's guide (packaging/zip/README.md) with the repository README's
#                   section on use without registering in its place, closed by that README's
#                   list of known platform limits, which the reference links to
#   LICENSE, CHANGELOG.md, install.cmd, uninstall.cmd
#   x86/ and x64/   each width's QuarnelScheduleMgr.dll with its type library and assembly manifest
#   include/        the generated QuarnelScheduleMgr.h and QuarnelScheduleMgr_i.c
#   docs/           the reference
#   examples/       every file of examples/, and the C++ client's application manifest of each
#                   width (cpp/x86, cpp/x64)
# The same inputs give the same bytes: the entries are sorted, carry no extra fields, have the
# same permissions and are all dated SOURCE_DATE_EPOCH (the last commit's time unless given).
#   make_zip.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR
# QSM_MODULE32 and QSM_MODULE64 may name other files called QuarnelScheduleMgr.dll (signed
# copies) to package in place of the build folders' modules.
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
module32=${QSM_MODULE32:-$build32/QuarnelScheduleMgr.dll}
module64=${QSM_MODULE64:-$build64/QuarnelScheduleMgr.dll}
for module in "$module32" "$module64"; do
    [ "$(basename "$module")" = QuarnelScheduleMgr.dll ] || { echo "make_zip: a module must be named QuarnelScheduleMgr.dll: $module" >&2; exit 1; }
done
put x86 "$module32" "$build32/contract/QuarnelScheduleMgr.tlb" "$build32/QuarnelScheduleMgr.manifest"
put x64 "$module64" "$build64/contract/QuarnelScheduleMgr.tlb" "$build64/QuarnelScheduleMgr.manifest"
put include "$build32/contract/QuarnelScheduleMgr.h" "$build32/contract/QuarnelScheduleMgr_i.c"
put . "$root/LICENSE" "$root/CHANGELOG.md"
# The reference as a user reads it: without its section for the project's own developers, and
# with the header named where the zip holds it.
mkdir -p "$stage/docs"
perl -ne '
    last if /^## Keeping this page complete/;
    next if /^- \[Keeping this page complete\]/;
    s{`build/contract/(QuarnelScheduleMgr\.h)`, with the identities in `(QuarnelScheduleMgr_i\.c)`}{`include\\$1`, with the identities in `include\\$2`};
    print;
' "$root/docs/reference.md" > "$stage/docs/reference.md"
! grep -n 'build/\|Keeping this page' "$stage/docs/reference.md" ||
    { echo "make_zip: the lines above of docs/reference.md speak of the build or of the page's upkeep" >&2; exit 1; }
# Every file of examples/, each in its folder.
(cd "$root" && find examples -type f | LC_ALL=C sort) | while read -r file; do put "$(dirname "$file")" "$root/$file"; done
# Use without registering: each width's assembly manifest lies beside its module (above), and
# the C++ client's application manifest of each width naming it.
put examples/cpp/x86 "$build32/scheduler_tour.exe.manifest"
put examples/cpp/x64 "$build64/scheduler_tour.exe.manifest"
# The guide's links resolve inside the zip as the repository's do: README.md at the top, the
# reference in docs/, the examples in examples/.
{
    # The guide's marker line becomes the repository README's section on use without registering.
    section=$(sed -n '/^## Use without registering/,/^## /p' "$root/README.md" | sed '$ { /^## /d }')
    [ -n "$section" ] || { echo "make_zip: README.md has no section \"Use without registering\"" >&2; exit 1; }
    while IFS= read -r line; do
        if [[ $line == '<!-- make_zip.sh puts'* ]]; then printf '%s\n' "$section"; else printf '%s\n' "$line"; fi
    done < "$here/zip/README.md"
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
