#!/usr/bin/env bash
# Checks a release folder against this tree's build: every file must be what this commit makes,
# with the release's signatures (when it has any) attached.
#   verify.sh VERSION BUILD32_DIR BUILD64_DIR RELEASE_DIR [--ca CA.pem]
# The files are made here by dist.sh (same SOURCE_DATE_EPOCH: the last commit's time unless
# set). Each signed file's signature is detached and attached to the local file; the
# result must equal the released file byte for byte. The modules come out of the released zip;
# the zip and the MSI packages are then made here again from those modules and compared byte
# for byte, which shows that they hold exactly the released modules and otherwise this commit's
# files. With --ca, every file must be signed and its signature verify against that CA
# (osslsigncode verify -CAfile). A release without signatures verifies as "reproduced (unsigned)".
# Prints one line per file; exits 1 naming every file that differs, is missing or is extra.
set -uo pipefail
usage() { echo "usage: verify.sh VERSION BUILD32_DIR BUILD64_DIR RELEASE_DIR [--ca CA.pem]" >&2; exit 2; }
[ $# -eq 4 ] || [ $# -eq 6 ] || usage
version=$1 build32=$2 build64=$3
release=$(realpath -m "$4")
ca=
if [ $# -eq 6 ]; then
    [ "$5" = --ca ] || usage
    ca=$(realpath -m "$6")
    [ -f "$ca" ] || { echo "verify: no CA file $6" >&2; exit 2; }
fi
[ -d "$release" ] || { echo "verify: no release folder $4" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0
signed=() unsigned=()

problem() { echo "FAIL $*"; problems=$((problems + 1)); }

# The signer's subject of a signed file.
subject() { osslsigncode verify -in "$1" 2>/dev/null | awk '/Signer.s certificate:/ { s = 1 } s && /Subject:/ { sub(/.*Subject: /, ""); print; exit }'; }

# reproduce NAME RELEASED OURS OUT: OUT becomes OURS with RELEASED's signature, if it has one;
# it must equal RELEASED. Prints the file's line.
reproduce() {
    local name=$1 released=$2 ours=$3 out=$4 how
    if osslsigncode extract-signature -in "$released" -out "$work/signature" >/dev/null 2>&1; then
        # attach-signature checks the chain and fails on an unknown root; the bytes decide here.
        osslsigncode attach-signature -sigin "$work/signature" -in "$ours" -out "$out" >/dev/null 2>&1 ||
            [ -f "$out" ] || cp "$ours" "$out"
        rm -f "$work/signature"
        how="reproduced and signed by $(subject "$released")"
        signed+=("$name")
    else
        cp "$ours" "$out"
        how="reproduced (unsigned)"
        unsigned+=("$name")
    fi
    if ! cmp -s "$out" "$released"; then
        problem "$name: not this commit's build (built from another commit, or changed since it was made)"
        return 1
    fi
    if [ -n "$ca" ] && [[ $how == reproduced\ and* ]]; then
        if osslsigncode verify -CAfile "$ca" -in "$released" >"$work/ca.txt" 2>&1; then
            how="$how, verified against $(basename "$ca")"
        else
            problem "$name: its signature does not verify against $ca: $(grep -m1 MISMATCH "$work/ca.txt" ||
                grep -m1 -iE "error|failed" "$work/ca.txt")"
            return 1
        fi
    elif [ -n "$ca" ]; then
        problem "$name: not signed, while --ca asks for signed files"
        return 1
    fi
    echo "$name: $how"
}

zip=QuarnelScheduleMgr-$version.zip

# The modules: the released zip's, reproduced from this build's.
mkdir -p "$work/released" "$work/modules/x86" "$work/modules/x64"
if [ -f "$release/$zip" ]; then
    for width in x86:"$build32" x64:"$build64"; do
        arch=${width%%:*}
        module=$work/modules/$arch/QuarnelScheduleMgr.dll
        if unzip -p "$release/$zip" "$arch/QuarnelScheduleMgr.dll" >"$work/released/$arch.dll" 2>/dev/null; then
            reproduce "$zip $arch/QuarnelScheduleMgr.dll" "$work/released/$arch.dll" "${width#*:}/QuarnelScheduleMgr.dll" "$module"
        else
            problem "$zip: holds no $arch/QuarnelScheduleMgr.dll"
            cp "${width#*:}/QuarnelScheduleMgr.dll" "$module"
        fi
    done
    export QSM_MODULE32=$work/modules/x86/QuarnelScheduleMgr.dll QSM_MODULE64=$work/modules/x64/QuarnelScheduleMgr.dll
fi

# The release made again from those modules, as dist.sh makes it without a certificate.
env -u QSM_SIGN_PKCS12 -u QSM_SIGN_PASSWORD_FILE -u QSM_SIGN_TIMESTAMP_URL \
    "$here/dist.sh" "$version" "$build32" "$build64" "$work/again" >/dev/null ||
    { echo "verify: making the release from the released modules failed" >&2; exit 1; }

# The same files as this tree's release, no more, no fewer.
expected=$(cd "$work/again" && ls -A | LC_ALL=C sort)
present=$(cd "$release" && ls -A | LC_ALL=C sort)
for name in $(LC_ALL=C comm -23 <(echo "$expected") <(echo "$present")); do problem "$name: missing"; done
for name in $(LC_ALL=C comm -13 <(echo "$expected") <(echo "$present")); do problem "$name: not part of the release"; done
if [ -f "$release/$zip" ]; then
    if cmp -s "$work/again/$zip" "$release/$zip"; then
        echo "$zip: reproduced (its modules as above, every other entry this commit's)"
    else
        mkdir -p "$work/unzip/ours" "$work/unzip/theirs"
        unzip -q "$work/again/$zip" -d "$work/unzip/ours" && unzip -q "$release/$zip" -d "$work/unzip/theirs" 2>/dev/null
        entries=$(diff -rq "$work/unzip/ours" "$work/unzip/theirs" 2>&1 | sed "s|$work/unzip/||g" | tr '\n' ';')
        problem "$zip: not this commit's zip: ${entries:-the same entries, with other dates or in another order}"
    fi
fi
for file in "$work"/again/QuarnelScheduleMgr-"$version"-*.msi; do
    name=$(basename "$file")
    [ -f "$release/$name" ] && reproduce "$name" "$release/$name" "$file" "$work/$name"
done

# SHA256SUMS: the hashes of the release's artifacts, each of them.
if [ -f "$release/SHA256SUMS" ]; then
    listed=$(awk '{ print $2 }' "$release/SHA256SUMS" | LC_ALL=C sort)
    if [ "$listed" != "$(grep -vx SHA256SUMS <<<"$expected")" ]; then
        problem "SHA256SUMS: lists $(echo $listed), not the release's $(grep -vx SHA256SUMS <<<"$expected" | tr '\n' ' ')"
    elif ! bad=$(cd "$release" && sha256sum --quiet -c SHA256SUMS 2>/dev/null); then
        problem "SHA256SUMS: does not match $(sed 's/: FAILED.*//' <<<"$bad" | tr '\n' ' ')"
    else
        echo "SHA256SUMS: matches the release's files"
    fi
fi

if [ ${#signed[@]} -gt 0 ] && [ ${#unsigned[@]} -gt 0 ]; then
    problem "unsigned beside signed files: ${unsigned[*]}"
fi
if [ "$problems" -gt 0 ]; then
    echo "verify: $release fails: $problems problem(s)"
    exit 1
fi
echo "verify: $release is this commit's release ($([ ${#signed[@]} -gt 0 ] && echo signed || echo unsigned))"
