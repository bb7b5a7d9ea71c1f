#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, when it is missing.
set -euo pipefail

# Both widths: the i686 and x86_64 cross compilers, the 32-bit and 64-bit Wine loaders; for the
# release, wixl and msitools (the MSI packages), zip and unzip (the zip and its test), and
# osslsigncode and openssl (signing, its checks and its test's certificates).
packages=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
          cmake googletest libwine-dev:i386 wixl msitools zip unzip osslsigncode openssl)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_=""
[ "$(id -u)" -ne 0 ] && sudo_="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_ dpkg --add-architecture i386
fi
$sudo_ apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends "${missing[@]}"
