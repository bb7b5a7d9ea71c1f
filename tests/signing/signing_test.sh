#!/usr/bin/env bash
# The signed release, made with a throwaway CA and certificates made here by openssl:
#   signing_test.sh CASE WORK BUILD32 BUILD64 VERSION TOUR
#   release    the certificates; the release signed twice (the same bytes), verified with and
#              without the CA; the unsigned release with its modules as built, verified too
#   refusals   each bad certificate input stops dist.sh with its cause, leaves DIST_DIR empty
#              and never prints the password
#   tamper     a changed byte in a module and in a package fails the signature check and the
#              reproduction check; a missing file, an extra file, another commit's files and
#              another CA are each named
#   x64        the signed modules of the zip registered side by side (each width's regsvr32),
#              the tour through both cscripts, unregistered; then the signed x64 package
#              installed, the tour through both cscripts, removed: in one fresh win64 prefix
#   x86        the signed x86 package installed, the tour, removed, in a fresh win32 prefix
set -uo pipefail

case=$1 work=$2 build32=$3 build64=$4 version=$5 tour=$6
here=$(cd "$(dirname "$0")" && pwd)
packaging=$(cd "$here/../../packaging" && pwd)
certs=$work/certs
signed=$work/release/signed
dir=$work/$case
zip=QuarnelScheduleMgr-$version.zip x64_msi=QuarnelScheduleMgr-$version-x64.msi x86_msi=QuarnelScheduleMgr-$version-x86.msi

source "$here/../support/prefix_case.sh"

# The release with the throwaway certificate (or the given PKCS#12 and password files).
dist() {  # dist OUT [P12 PASSWORD_FILE]
    QSM_SIGN_PKCS12=${2-$certs/signer.p12} QSM_SIGN_PASSWORD_FILE=${3-$certs/password} \
        "$packaging/dist.sh" "$version" "$build32" "$build64" "$1"
}
verify() { "$packaging/verify.sh" "$version" "$build32" "$build64" "$@"; }

# expect_verify WHAT STATUS PATTERN ARGS...: verify.sh exits STATUS and prints a line matching PATTERN.
expect_verify() {
    local what=$1 status=$2 pattern=$3 out got
    shift 3
    out=$(verify "$@" 2>&1); got=$?
    [ "$got" -eq "$status" ] && grep -qE "$pattern" <<<"$out" ||
        fail "$what: expected exit $status and a line /$pattern/; got exit $got:"$'\n'"$out"
}

flip() { perl -e 'open F, "+<:raw", $ARGV[0] or die; seek F, $ARGV[1], 0; read F, $c, 1; seek F, $ARGV[1], 0; print F chr(ord($c) ^ 1)' "$1" "$2"; }
signature_ok() { osslsigncode verify -CAfile "$certs/ca.pem" -in "$1" >/dev/null 2>&1; }
resum() { (cd "$1" && sha256sum "$zip" "$x64_msi" "$x86_msi" >SHA256SUMS); }

# certificate NAME EXT_LINES DAYS [noKey]: a PKCS#12 file NAME.p12 issued by the throwaway CA.
certificate() {
    local name=$1 ext=$2 days=$3
    openssl req -newkey rsa:2048 -nodes -keyout "$certs/$name.key" -out "$certs/$name.csr" \
        -subj "/CN=QuarnelScheduleMgr Test $name/O=Throwaway" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n%s\n' "$ext" >"$certs/$name.ext" &&
    openssl x509 -req -in "$certs/$name.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial \
        -days "$days" -extfile "$certs/$name.ext" -out "$certs/$name.pem" 2>/dev/null &&
    if [ "${4:-}" = noKey ]; then
        openssl pkcs12 -export -nokeys -in "$certs/$name.pem" -out "$certs/$name.p12" -passout "file:$certs/password"
    else
        openssl pkcs12 -export -in "$certs/$name.pem" -inkey "$certs/$name.key" -certfile "$certs/ca.pem" \
            -out "$certs/$name.p12" -passout "file:$certs/password"
    fi || fail "openssl could not make the certificate $name"
}

# A program of the case's prefix, its streams through a file (the prefix's service processes
# keep the streams of the process that starts them). Prints the output, returns the exit code.
tour() {  # tour CSCRIPT
    local out
    out=$(win "$1" //nologo "$(windows_path "$tour")")
    grep -q "Tour complete: nothing left behind." <<<"$out" && echo "the tour through $1: complete" ||
        fail "the tour through $1 printed: $out"
}
run() {  # run WHAT PROGRAM ARGS...: a step that must exit 0
    local what=$1 out
    shift
    out=$(win "$@") || fail "$what exited $?: $out"
}
gone() { [ ! -e "$dir/wineprefix/drive_c/$1" ] || fail "C:\\$1 is still there: $(ls -A "$dir/wineprefix/drive_c/$1")"; }
same_file() { cmp -s "$1" "$2" || fail "$2 is not $1"; }

mkdir -p "$dir"
case $case in
release)
    rm -rf "$certs" "$work/release"
    mkdir -p "$certs"
    printf 'throwaway %s\n' "$RANDOM$RANDOM" >"$certs/password"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$certs/ca.key" -out "$certs/ca.pem" -days 30 \
        -subj "/CN=QuarnelScheduleMgr Throwaway CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign" 2>/dev/null || fail "openssl could not make the CA"
    certificate signer "extendedKeyUsage=codeSigning" 30
    certificate server "extendedKeyUsage=serverAuth" 30
    certificate expired "extendedKeyUsage=codeSigning" -1
    certificate keyless "extendedKeyUsage=codeSigning" 30 noKey
    out=$(dist "$signed") || fail "the signed dist.sh failed: $out"
    grep -qx "signed by /CN=QuarnelScheduleMgr Test signer/O=Throwaway" <<<"$out" || fail "dist.sh did not name its signer: $out"
    # Another folder, another umask, another time zone, the certificate named by relative paths,
    # the password with a Windows line end: the same bytes.
    sed 's/$/\r/' "$certs/password" >"$certs/password-crlf"
    (cd "$certs" && umask 077 && TZ=Pacific/Kiritimati dist "$work/release/again" signer.p12 password-crlf >/dev/null) ||
        fail "the second signed dist.sh failed"
    for file in "$zip" "$x64_msi" "$x86_msi" SHA256SUMS; do
        cmp "$signed/$file" "$work/release/again/$file" || fail "two signings of $file differ"
    done
    mkdir -p "$dir/modules"
    unzip -q -o "$signed/$zip" x86/QuarnelScheduleMgr.dll x64/QuarnelScheduleMgr.dll -d "$dir/modules"
    for file in "$dir/modules/x86/QuarnelScheduleMgr.dll" "$dir/modules/x64/QuarnelScheduleMgr.dll" \
                "$signed/$x64_msi" "$signed/$x86_msi"; do
        signature_ok "$file" || fail "$file does not verify against the throwaway CA"
    done
    # The signature names the program and digests with SHA-256.
    out=$(osslsigncode verify -CAfile "$certs/ca.pem" -in "$signed/$x64_msi" 2>&1)
    grep -q "Text description: QuarnelScheduleMgr" <<<"$out" && grep -q "Message digest algorithm *: SHA256" <<<"$out" ||
        fail "the signature of $x64_msi lacks the program's name or SHA-256:"$'\n'"$out"
    expect_verify "the signed release with the CA" 0 "is this commit's release \(signed\)" "$signed" --ca "$certs/ca.pem"
    out=$(verify "$signed")
    [ "$(grep -c ": reproduced and signed by /CN=QuarnelScheduleMgr Test signer/O=Throwaway" <<<"$out")" -eq 4 ] ||
        fail "expected 4 files reproduced and signed (2 modules, 2 packages); verify printed:"$'\n'"$out"
    # Without a certificate: the modules as built, no signature anywhere, and it verifies so.
    env -u QSM_SIGN_PKCS12 -u QSM_SIGN_PASSWORD_FILE "$packaging/dist.sh" "$version" "$build32" "$build64" \
        "$work/release/unsigned" >/dev/null || fail "the unsigned dist.sh failed"
    for width in x86:"$build32" x64:"$build64"; do
        unzip -p "$work/release/unsigned/$zip" "${width%%:*}/QuarnelScheduleMgr.dll" |
            cmp -s - "${width#*:}/QuarnelScheduleMgr.dll" || fail "the unsigned zip's ${width%%:*} module is not the build's"
    done
    for file in "$x64_msi" "$x86_msi"; do
        ! osslsigncode extract-signature -in "$work/release/unsigned/$file" -out "$dir/sig" >/dev/null 2>&1 ||
            fail "the unsigned $file carries a signature"
    done
    expect_verify "the unsigned release" 0 "is this commit's release \(unsigned\)" "$work/release/unsigned"
    expect_verify "the unsigned release with --ca" 1 "FAIL $x64_msi: not signed" "$work/release/unsigned" --ca "$certs/ca.pem"
    ;;
refusals)
    notes=$dir/notes
    : >"$notes"
    mkdir -p "$dir/dir.p12"
    echo "not a certificate" >"$dir/junk.p12"
    echo "wrong horse" >"$dir/wrong"
    : >"$dir/empty"
    { cat "$certs/password"; echo "a second line"; } >"$dir/two-lines"
    # refused CAUSE P12 PASSWORD_FILE MESSAGE: dist.sh stops saying MESSAGE; a stale release goes.
    refused() {
        local out status
        rm -rf "$dir/dist"; mkdir -p "$dir/dist"; echo stale >"$dir/dist/$zip"
        out=$(dist "$dir/dist" "$2" "$3" 2>&1); status=$?
        echo "$out" >>"$notes"
        [ "$status" -ne 0 ] && grep -qF "$4" <<<"$out" ||
            fail "$1: expected a failure saying '$4'; got exit $status: $out"
        [ -z "$(ls -A "$dir/dist" 2>/dev/null)" ] || fail "$1: the dist folder holds $(ls -A "$dir/dist")"
    }
    # A timestamp server that cannot be reached (nothing listens on port 9 here).
    QSM_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ refused "an unreachable timestamp server" "$certs/signer.p12" \
        "$certs/password" "and the timestamp server http://127.0.0.1:9/ failed"
    # cause | PKCS#12 file | password file | what the message says (@ is the certificates' folder)
    while IFS='|' read -r cause p12 password message; do
        [ -n "$cause" ] && refused "$cause" "${p12//@/$certs}" "${password//@/$certs}" "$message"
    done <<EOF
wrong password|@/signer.p12|$dir/wrong|wrong password for $certs/signer.p12
missing PKCS#12 file|$dir/none.p12|@/password|$dir/none.p12 does not exist
unreadable PKCS#12 file|$dir/dir.p12|@/password|$dir/dir.p12 is not a readable file
not a PKCS#12 file|$dir/junk.p12|@/password|$dir/junk.p12 is not a PKCS#12 file
missing password file|@/signer.p12|$dir/none|password file (QSM_SIGN_PASSWORD_FILE) $dir/none does not exist
empty password file|@/signer.p12|$dir/empty|the password file $dir/empty holds no password
password file of two lines|@/signer.p12|$dir/two-lines|$dir/two-lines holds more than one line
no codeSigning usage|@/server.p12|@/password|cannot sign code: it has no codeSigning extended key usage
expired|@/expired.p12|@/password|the certificate in $certs/expired.p12 expired on
no private key|@/keyless.p12|@/password|$certs/keyless.p12 holds no private key
only the PKCS#12 file|@/signer.p12||QSM_SIGN_PKCS12 is set but QSM_SIGN_PASSWORD_FILE is not
only the password file||@/password|QSM_SIGN_PASSWORD_FILE is set but QSM_SIGN_PKCS12 is not
EOF
    ! grep -qF "$(head -1 "$certs/password")" "$notes" || fail "the password was printed"
    ;;
tamper)
    rm -rf "$dir"/*
    copy() { cp -r "$signed" "$dir/$1"; echo "$dir/$1"; }
    # A changed byte in a module (its code): the signature no longer holds, and it is not this
    # commit's module, even with SHA256SUMS made to match.
    release=$(copy module)
    mkdir -p "$dir/zip/x64"
    unzip -p "$signed/$zip" x64/QuarnelScheduleMgr.dll >"$dir/zip/x64/QuarnelScheduleMgr.dll"
    flip "$dir/zip/x64/QuarnelScheduleMgr.dll" 4096
    signature_ok "$dir/zip/x64/QuarnelScheduleMgr.dll" && fail "a module with a changed byte passed osslsigncode verify"
    (cd "$dir/zip" && zip -q -X -D "$release/$zip" x64/QuarnelScheduleMgr.dll)
    resum "$release"
    expect_verify "a changed module" 1 "FAIL $zip x64/QuarnelScheduleMgr.dll: not this commit's build" "$release"
    # A changed byte in a package (a string of its Registry rows).
    release=$(copy package)
    flip "$release/$x86_msi" "$(grep -obUa "JobScheduler Class" "$release/$x86_msi" | head -1 | cut -d: -f1)"
    cmp -s "$release/$x86_msi" "$signed/$x86_msi" && fail "the package did not change"
    signature_ok "$release/$x86_msi" && fail "a package with a changed byte passed osslsigncode verify"
    resum "$release"
    expect_verify "a changed package" 1 "FAIL $x86_msi: not this commit's build" "$release"
    expect_verify "a changed package, with the CA" 1 "FAIL $x86_msi: not this commit's build" "$release" --ca "$certs/ca.pem"
    # SHA256SUMS that no longer matches its file.
    release=$(copy sums)
    sed -i "1s/^[0-9a-f]\{64\}/$(printf '0%.0s' {1..64})/" "$release/SHA256SUMS"
    expect_verify "a changed SHA256SUMS" 1 "FAIL SHA256SUMS: does not match $zip" "$release"
    # A missing file and a file that is not part of the release.
    release=$(copy missing)
    rm "$release/$x64_msi"
    echo "notes" >"$release/notes.txt"
    expect_verify "a missing package" 1 "FAIL $x64_msi: missing" "$release"
    expect_verify "an extra file" 1 "FAIL notes.txt: not part of the release" "$release"
    # One package unsigned beside signed files.
    release=$(copy mixed)
    cp "$work/release/unsigned/$x86_msi" "$release/"
    resum "$release"
    expect_verify "an unsigned package in a signed release" 1 "FAIL unsigned beside signed files: $x86_msi" "$release"
    # Another commit's release (its own time; the modules happen to be the same).
    SOURCE_DATE_EPOCH=$(( $(git -C "$here" log -1 --format=%ct) - 86400 )) dist "$dir/other" >/dev/null ||
        fail "dist.sh of the other commit failed"
    out=$(verify "$dir/other"); status=$?
    for name in "$zip" "$x64_msi" "$x86_msi"; do
        [ "$status" -eq 1 ] && grep -q "FAIL $name: not this commit's" <<<"$out" ||
            fail "another commit's $name: expected it named; got exit $status:"$'\n'"$out"
    done
    # Signatures by a CA that is not the one given.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/other-ca.key" -out "$dir/other-ca.pem" -days 30 \
        -subj "/CN=Another CA" 2>/dev/null
    expect_verify "another CA" 1 "FAIL $x64_msi: its signature does not verify against" "$signed" --ca "$dir/other-ca.pem"
    ;;
x64)
    fresh_prefix "$build64"
    folder='C:\signed'
    mkdir -p "$dir/wineprefix/drive_c/signed"
    unzip -q "$signed/$zip" -d "$dir/wineprefix/drive_c/signed"
    run "syswow64's regsvr32 of the signed x86 module" 'C:\windows\syswow64\regsvr32.exe' /s "$folder\\x86\\QuarnelScheduleMgr.dll"
    run "system32's regsvr32 of the signed x64 module" 'C:\windows\system32\regsvr32.exe' /s "$folder\\x64\\QuarnelScheduleMgr.dll"
    tour 'C:\windows\system32\cscript.exe'
    tour 'C:\windows\syswow64\cscript.exe'
    run "unregistering the x86 module" 'C:\windows\syswow64\regsvr32.exe' /s /u "$folder\\x86\\QuarnelScheduleMgr.dll"
    run "unregistering the x64 module" 'C:\windows\system32\regsvr32.exe' /s /u "$folder\\x64\\QuarnelScheduleMgr.dll"
    run "msiexec /i of the signed x64 package" 'C:\windows\system32\msiexec.exe' /i "$(windows_path "$signed/$x64_msi")" /qn
    same_file "$dir/wineprefix/drive_c/signed/x64/QuarnelScheduleMgr.dll" "$dir/wineprefix/drive_c/Program Files/QuarnelScheduleMgr/QuarnelScheduleMgr.dll"
    same_file "$dir/wineprefix/drive_c/signed/x86/QuarnelScheduleMgr.dll" "$dir/wineprefix/drive_c/Program Files (x86)/QuarnelScheduleMgr/QuarnelScheduleMgr.dll"
    tour 'C:\windows\system32\cscript.exe'
    tour 'C:\windows\syswow64\cscript.exe'
    run "msiexec /x of the signed x64 package" 'C:\windows\system32\msiexec.exe' /x "$(windows_path "$signed/$x64_msi")" /qn
    gone "Program Files/QuarnelScheduleMgr"
    gone "Program Files (x86)/QuarnelScheduleMgr"
    ;;
x86)
    fresh_prefix "$build32"
    run "msiexec /i of the signed x86 package" msiexec /i "$(windows_path "$signed/$x86_msi")" /qn
    unzip -p "$signed/$zip" x86/QuarnelScheduleMgr.dll >"$dir/x86.dll"
    same_file "$dir/x86.dll" "$dir/wineprefix/drive_c/Program Files/QuarnelScheduleMgr/QuarnelScheduleMgr.dll"
    tour 'C:\windows\system32\cscript.exe'
    run "msiexec /x of the signed x86 package" msiexec /x "$(windows_path "$signed/$x86_msi")" /qn
    gone "Program Files/QuarnelScheduleMgr"
    ;;
*)
    echo "signing_test.sh: no such case: $case" >&2; exit 2 ;;
esac
finish
