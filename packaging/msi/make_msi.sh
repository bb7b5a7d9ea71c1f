#!/usr/bin/env bash
# Builds the installer packages from the built modules of both widths:
#   make_msi.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR
# writes OUT_DIR/QuarnelScheduleMgr-VERSION-x64.msi (both modules, each registered in its own
# registry view) and OUT_DIR/QuarnelScheduleMgr-VERSION-x86.msi (the 32-bit module), and prints
# their paths. The Registry rows come from each module's own registration script and type
# library, read by the build's qsm_msi_rows under the build's Wine prefix. Two runs on the same
# modules give the same bytes: the files and the package's dates carry SOURCE_DATE_EPOCH (the
# last commit's time when it is not set), and the package and product codes follow from the
# version and the width. QSM_MODULE32 and QSM_MODULE64 may name other files (signed copies of the
# builds' modules) to package in place of the build folders' QuarnelScheduleMgr.dll.
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: make_msi.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR" >&2; exit 2; }
version=$1
build32=$(cd "$2" && pwd)
build64=$(cd "$3" && pwd)
mkdir -p "$4"
out=$(cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make_msi.sh: the version must be N.N.N: $version" >&2; exit 2; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Windows paths of this machine's files, as the programs in a prefix take them (Z: is /).
windows_path() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# A GUID that follows from its name alone (the SHA-1 of the name, with the version and variant
# bits of a name-based GUID).
named_guid() {
    local h
    h=$(printf 'QuarnelScheduleMgr %s' "$1" | sha1sum)
    printf '%s-%s-5%s-%x%s-%s' "${h:0:8}" "${h:8:4}" "${h:13:3}" $(( (0x${h:16:1} & 3) | 8 )) "${h:17:3}" "${h:20:12}" |
        tr a-f A-F
}

# rows BUILD_DIR FILE_ID DIR_ID all|own OUT_FILE: the Registry rows of the build's module.
# The tool's streams go to files: the prefix's service processes keep the streams of the
# process that brings the prefix up.
rows() {
    if ! "$1/winerun" "$1/qsm_msi_rows.exe" "$(windows_path "$1/QuarnelScheduleMgr.dll")" "$2" "$3" "$4" \
            </dev/null >"$5" 2>"$stage/rows.err"; then
        echo "make_msi.sh: qsm_msi_rows failed on $1/QuarnelScheduleMgr.dll" >&2
        cat "$stage/rows.err" >&2
        exit 1
    fi
}

# wixl stamps the summary information's creation and save times with its clock: both become
# the epoch. They are the two FILETIME properties (type 0x40) whose value lies within the run.
stamp_dates() {
    local file=$1 from=$2 to=$3
    perl -e '
        my ($file, $from, $to, $epoch) = @ARGV;
        my $ft = sub { ($_[0] + 11644473600) * 10000000 };
        open(my $fh, "+<:raw", $file) or die "$file: $!\n";
        local $/; my $data = <$fh>;
        my @at;
        while ($data =~ /\x40\x00\x00\x00(?=(.{8}))/gs) {
            my $t = unpack("Q<", $1);
            push @at, pos($data) if $t >= $ft->($from - 1) && $t <= $ft->($to + 1);
        }
        die "make_msi.sh: expected the two dates of $file, found " . scalar(@at) . "\n" unless @at == 2;
        substr($data, $_, 8) = pack("Q<", $ft->($epoch)) for @at;
        seek($fh, 0, 0); print $fh $data; close($fh);
    ' "$file" "$from" "$to" "$epoch"
}

# package ARCH: builds the package of one width from the staged modules and rows.
package() {
    local arch=$1 dir=$stage/$1
    local msi=$out/QuarnelScheduleMgr-$version-$arch.msi
    local from to
    from=$(date +%s)
    (cd "$dir" && wixl -a "$arch" -I "$dir" -D Arch="$arch" -D Version="$version" \
        -D ProductCode="$(named_guid "ProductCode $arch $version")" \
        -o "$msi" "$here/QuarnelScheduleMgr.wxs")
    to=$(date +%s)
    # wixl makes up the package code; it becomes one that follows from the version and width.
    msibuild "$msi" -s "$(msiinfo suminfo "$msi" | sed -n 's/^Subject: //p')" QuarnelScheduleMgr \
        "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')" "{$(named_guid "PackageCode $arch $version")}"
    stamp_dates "$msi" "$from" "$to"
    echo "$msi"
}

for arch in x64 x86; do
    mkdir -p "$stage/$arch/x86"
    cp "${QSM_MODULE32:-$build32/QuarnelScheduleMgr.dll}" "$stage/$arch/x86/QuarnelScheduleMgr.dll"
done
mkdir -p "$stage/x64/x64"
cp "${QSM_MODULE64:-$build64/QuarnelScheduleMgr.dll}" "$stage/x64/x64/QuarnelScheduleMgr.dll"
find "$stage" -type f -exec touch -d "@$epoch" {} +

rows "$build64" Module64 INSTALLDIR64 all "$stage/x64/rows64.wxi"
rows "$build32" Module32 INSTALLDIR32 own "$stage/x64/rows32.wxi"
rows "$build32" Module32 INSTALLDIR32 all "$stage/x86/rows32.wxi"

package x64
package x86
