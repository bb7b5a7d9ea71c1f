#!/usr/bin/env bash
# Builds the installer packages from the built modules of both widths and the release zip:
#   make_msi.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR
# writes OUT_DIR/QuarnelScheduleMgr-VERSION-x64.msi (both modules, each registered in its own
# registry view) and OUT_DIR/QuarnelScheduleMgr-VERSION-x86.msi (the 32-bit module), and prints
# their paths. Beside the modules each package installs what OUT_DIR/QuarnelScheduleMgr-VERSION.zip
# (make_zip.sh, which dist.sh runs first) carries besides them and its scripts, so that the two
# cannot drift: each width's folder (the type library) beside that width's module, the zip's
# top-level files (LICENSE) beside each module, and its other folders (docs, examples, include)
# beside the main module (the 64-bit one in the x64 package). The Registry rows come from each
# module's own registration script and type library, read by the build's qsm_msi_rows under the
# build's Wine prefix. Two runs on the same inputs give the same bytes: the files and the
# package's dates carry SOURCE_DATE_EPOCH (the last commit's time when it is not set), the
# product code follows from the version and the width, and the package code from the package's
# bytes, so that two packages differ in their package code whenever they differ at all.
# QSM_MODULE32 and QSM_MODULE64 may name other files (signed copies of the builds' modules)
# to package in place of the build folders' QuarnelScheduleMgr.dll.
set -euo pipefail
shopt -s nullglob  # an empty folder lists nothing

[ $# -eq 4 ] || { echo "usage: make_msi.sh VERSION BUILD32_DIR BUILD64_DIR OUT_DIR" >&2; exit 2; }
version=$1
build32=$(cd "$2" && pwd)
build64=$(cd "$3" && pwd)
mkdir -p "$4"
out=$(cd "$4" && pwd)
zip=$out/QuarnelScheduleMgr-$version.zip
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make_msi.sh: the version must be N.N.N: $version" >&2; exit 2; }
[ -f "$zip" ] || { echo "make_msi.sh: no $zip: the packages install what the zip carries, so make it first with make_zip.sh" >&2; exit 1; }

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

# The file version in a module's version resource (VS_FIXEDFILEINFO), as the File table writes it.
file_version() {
    perl -e '
        open(my $fh, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
        local $/; my $data = <$fh>;
        $data =~ /\xBD\x04\xEF\xFE.{4}(.{8})/s or die "make_msi.sh: no version resource in $ARGV[0]\n";
        my ($ms, $ls) = unpack("V2", $1);
        printf "%d.%d.%d.%d\n", $ms >> 16, $ms & 0xffff, $ls >> 16, $ls & 0xffff;
    ' "$1"
}

# files_wxi ARCH FOLDER ID_PREFIX WIN64: a component for each file under the staged FOLDER of the
# package (files64 or files32), in folders as they are there: FOLDER.wxi for inside the module's
# Directory element and refs64.wxi or refs32.wxi with the components for the feature.
files_wxi() {
    local tree=$stage/$1/$2.wxi refs=$stage/$1/refs${2#files}.wxi
    echo '<Include>' >"$tree"
    echo '<Include>' >"$refs"
    (cd "$stage/$1" && files_in "$2" "" "$3" "$4" "$tree" "$refs")
    echo '</Include>' >>"$tree"
    echo '</Include>' >>"$refs"
}
files_in() {  # files_in FOLDER RELATIVE_PATH ID_PREFIX WIN64 TREE REFS
    local entry name rel id
    for entry in "$1"/*; do
        name=$(basename "$entry")
        [[ $name =~ ^[A-Za-z0-9._-]+$ ]] || { echo "make_msi.sh: a file name the package cannot carry: $entry" >&2; exit 1; }
        rel=$2$name
        id=$3_${rel//[^A-Za-z0-9_.]/_}
        if [ -d "$entry" ]; then
            echo "<Directory Id=\"d$id\" Name=\"$name\">" >>"$5"
            files_in "$entry" "$rel/" "$3" "$4" "$5" "$6"
            echo '</Directory>' >>"$5"
        else
            echo "<Component Id=\"c$id\" Guid=\"*\" Win64=\"$4\"><File Id=\"f$id\" Name=\"$name\" Source=\"$entry\" KeyPath=\"yes\"/></Component>" >>"$5"
            echo "<ComponentRef Id=\"c$id\"/>" >>"$6"
        fi
    done
}

# set_package_code MSI CODE: the package code in the summary information, the rest kept.
set_package_code() {
    msibuild "$1" -s "$(msiinfo suminfo "$1" | sed -n 's/^Subject: //p')" QuarnelScheduleMgr \
        "$(msiinfo suminfo "$1" | sed -n 's/^Template: //p')" "{$2}"
}

# package ARCH: builds the package of one width from the staged modules, rows and files.
package() {
    local arch=$1 dir=$stage/$1
    local msi=$out/QuarnelScheduleMgr-$version-$arch.msi
    local from to module file
    from=$(date +%s)
    (cd "$dir" && wixl -a "$arch" -I "$dir" -D Arch="$arch" -D Version="$version" \
        -D ProductCode="$(named_guid "ProductCode $arch $version")" \
        -o "$msi" "$here/QuarnelScheduleMgr.wxs")
    # wixl writes no version for a file: each module gets its own.
    for module in 64:x64 32:x86; do
        file=$dir/${module#*:}/QuarnelScheduleMgr.dll
        [ -f "$file" ] || continue
        msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '$(file_version "$file")' WHERE \`File\` = 'Module${module%:*}'"
    done
    # wixl makes up the package code. It becomes the hash of the package with a fixed code in
    # its place: the same package gets the same code, a package that differs in any byte another.
    set_package_code "$msi" 00000000-0000-0000-0000-000000000000
    to=$(date +%s)
    stamp_dates "$msi" "$from" "$to"
    set_package_code "$msi" "$(named_guid "PackageCode $(sha256sum <"$msi" | cut -d' ' -f1)")"
    echo "$msi"
}

for arch in x64 x86; do
    mkdir -p "$stage/$arch/x86"
    cp "${QSM_MODULE32:-$build32/QuarnelScheduleMgr.dll}" "$stage/$arch/x86/QuarnelScheduleMgr.dll"
done
mkdir -p "$stage/x64/x64"
cp "${QSM_MODULE64:-$build64/QuarnelScheduleMgr.dll}" "$stage/x64/x64/QuarnelScheduleMgr.dll"

# What the zip carries besides the modules and the scripts that register them from its own
# folder. put FOLDER WIDTH [all]: the zip's WIDTH folder (x86 or x64) and its top-level files
# into FOLDER, and with "all" its other folders too; the module itself comes from the build.
unzip -q "$zip" -d "$stage/zip"
put() {
    local to=$1 width=$2 scope=${3:-} entry name
    mkdir -p "$to"
    for entry in "$stage/zip"/*; do
        name=$(basename "$entry")
        if [ "$name" = "$width" ]; then
            cp -R "$entry/." "$to/"
        elif [ "$name" = x86 ] || [ "$name" = x64 ] || [[ $name == *.cmd ]]; then
            continue
        elif [ -f "$entry" ] || [ "$scope" = all ]; then
            cp -R "$entry" "$to/"
        fi
    done
    rm -f "$to/QuarnelScheduleMgr.dll"
}
put "$stage/x64/files64" x64 all
put "$stage/x64/files32" x86
put "$stage/x86/files32" x86 all
files_wxi x64 files64 x64 yes
files_wxi x64 files32 x64_32 no
files_wxi x86 files32 x86 no
find "$stage" -exec touch -h -d "@$epoch" {} +

rows "$build64" Module64 INSTALLDIR64 all "$stage/x64/rows64.wxi"
rows "$build32" Module32 INSTALLDIR32 own "$stage/x64/rows32.wxi"
rows "$build32" Module32 INSTALLDIR32 all "$stage/x86/rows32.wxi"

package x64
package x86
