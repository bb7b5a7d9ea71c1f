#!/usr/bin/env bash
# Signs release files with a code-signing certificate named by the caller:
#   QSM_SIGN_PKCS12          a PKCS#12 file with the certificate and its private key
#   QSM_SIGN_PASSWORD_FILE   a file holding that file's password alone, on one line
#   QSM_SIGN_TIMESTAMP_URL   optional: an RFC 3161 timestamp server
# The password is read from its file by the tools themselves (osslsigncode -readpass, openssl
# -passin from a pipe), so it is never on a command line, in the environment or in any output.
# Signatures carry SHA-256 digests, the program's name and SOURCE_DATE_EPOCH as their signing
# time: one key and one commit give the same bytes (unless a timestamp server is named).
#   sign.sh mode               prints "signed" when both variables are set, "unsigned" when
#                              neither is; fails when only one is
#   sign.sh check SCRATCH.dll  checks that the certificate can sign code, by its own fields and
#                              by signing a scratch copy of the module; prints its subject
#   sign.sh sign FILE...       signs each file in place (a DLL or an MSI package)
set -euo pipefail

# Full paths: the callers sign files in other folders than the one they were started in.
p12=${QSM_SIGN_PKCS12:+$(realpath -m "$QSM_SIGN_PKCS12")}
password=${QSM_SIGN_PASSWORD_FILE:+$(realpath -m "$QSM_SIGN_PASSWORD_FILE")}

die() { echo "sign: $*" >&2; exit 1; }

mode() {
    if [ -z "$p12" ] && [ -z "$password" ]; then echo unsigned
    elif [ -n "$p12" ] && [ -n "$password" ]; then echo signed
    elif [ -z "$password" ]; then die "QSM_SIGN_PKCS12 is set but QSM_SIGN_PASSWORD_FILE is not: signing needs both"
    else die "QSM_SIGN_PASSWORD_FILE is set but QSM_SIGN_PKCS12 is not: signing needs both"
    fi
}

readable() {  # readable WHAT FILE
    [ -e "$2" ] || die "$1 $2 does not exist"
    [ -f "$2" ] && [ -r "$2" ] || die "$1 $2 is not a readable file"
}

# openssl reads the password from a pipe: its first line, without the carriage return of a
# Windows line end, which osslsigncode drops too.
p12_info() { openssl pkcs12 -in "$p12" -passin fd:3 "$@" 3< <(tr -d '\r' <"$password"); }

# The signing certificate (PEM) into FILE; the cause on failure.
certificate() {
    local err
    if ! err=$(p12_info -nokeys -clcerts 2>&1 >"$1"); then
        case $err in
            *"Error reading password"*) die "the password file $password holds no password" ;;
            *"mac verify"* | *"invalid password"*) die "wrong password for $p12 (the password file is $password)" ;;
            *) die "$p12 is not a PKCS#12 file that openssl can read" ;;
        esac
    fi
}

check() {
    local scratch=$1 cert start
    readable "the PKCS#12 file (QSM_SIGN_PKCS12)" "$p12"
    readable "the password file (QSM_SIGN_PASSWORD_FILE)" "$password"
    [ "$(grep -c '' "$password")" -le 1 ] ||
        die "the password file $password holds more than one line: it must hold the password alone"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cert=$work/cert.pem
    certificate "$cert"
    p12_info -info -noout 2>&1 | grep -q "Keybag" ||
        die "$p12 holds no private key: it cannot sign"
    grep -q "BEGIN CERTIFICATE" "$cert" || die "$p12 holds no certificate that belongs to its key"
    openssl x509 -in "$cert" -noout -ext extendedKeyUsage 2>/dev/null | grep -q "Code Signing" ||
        die "the certificate in $p12 cannot sign code: it has no codeSigning extended key usage"
    openssl x509 -in "$cert" -noout -checkend 0 >/dev/null ||
        die "the certificate in $p12 expired on $(openssl x509 -in "$cert" -noout -enddate | cut -d= -f2)"
    start=$(openssl x509 -in "$cert" -noout -startdate | cut -d= -f2)
    [ "$(date -d "$start" +%s)" -le "$(date +%s)" ] || die "the certificate in $p12 is not valid before $start"
    # A trial signing shows what the fields cannot: that the key and the certificate belong together.
    cp "$scratch" "$work/trial.dll"
    sign_file "$work/trial.dll" ||
        die "a trial signing with $p12${QSM_SIGN_TIMESTAMP_URL:+ and the timestamp server $QSM_SIGN_TIMESTAMP_URL} failed (see osslsigncode's lines above)"
    openssl x509 -in "$cert" -noout -subject -nameopt compat | sed 's/^subject=//'
}

sign_file() {
    local file=$1 err
    local args=(sign -pkcs12 "$p12" -readpass "$password" -h sha256 -n QuarnelScheduleMgr
                -time "${SOURCE_DATE_EPOCH:?sign: SOURCE_DATE_EPOCH is not set}")
    [ -n "${QSM_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$QSM_SIGN_TIMESTAMP_URL")
    rm -f "$file.signed"
    if ! err=$(osslsigncode "${args[@]}" -in "$file" -out "$file.signed" 2>&1); then
        rm -f "$file.signed"
        grep -iE "fail|error|wrong|unable" <<<"$err" | head -5 >&2 || true
        return 1
    fi
    mv "$file.signed" "$file"
}

case ${1:-} in
    mode) mode ;;
    check) [ $# -eq 2 ] || die "usage: sign.sh check SCRATCH.dll"; check "$2" ;;
    sign)
        shift
        [ "$(mode)" = signed ] || die "no certificate: set QSM_SIGN_PKCS12 and QSM_SIGN_PASSWORD_FILE"
        for file in "$@"; do sign_file "$file" || die "signing $file failed"; done ;;
    *) echo "usage: sign.sh mode | check SCRATCH.dll | sign FILE..." >&2; exit 2 ;;
esac
