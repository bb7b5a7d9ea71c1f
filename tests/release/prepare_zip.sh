#!/bin/sh
# Makes the zip from the two builds and lays out a fresh 64-bit prefix for the zip's test:
#   C:\Program Files (x86)\QuarnelScheduleMgr\   the zip unpacked
#   C:\broken\missing-x64\                       unpacked, without x64\QuarnelScheduleMgr.dll
#   C:\broken\damaged-x86\                       unpacked, x86\QuarnelScheduleMgr.dll not a DLL
#   C:\other\QuarnelScheduleMgr\                 unpacked a second time, another folder
#   C:\kit\scheduler_tour32.exe, scheduler_tour64.exe
#                                                the C++ client, built in the unpacked folder
#                                                from its include\ alone, as the README says
#   C:\packages\QuarnelScheduleMgr-x64.msi        the x64 package, made by make_msi.sh
#   C:\standin\                                  a stand-in Windows folder: System32, SysWOW64
#                                                and Sysnative each with regsvr32, net and reg
#                                                that only say how they were started, and
#                                                as.cmd, which runs a script with it
# The prefix is left up and kept warm for the test.
#   prepare_zip.sh VERSION BUILD32_DIR BUILD64_DIR WORK_DIR CXX32 CXX64 STAND_IN_EXE
set -eu
version=$1 build32=$2 build64=$3 work=$4 cxx32=$5 cxx64=$6 stand_in=$7
root=$(cd "$(dirname "$0")/../.." && pwd)

zip=$("$root/packaging/make_zip.sh" "$version" "$build32" "$build64" "$work")
rm -rf "$work/msi"
mkdir -p "$work/msi"
cp "$zip" "$work/msi/"  # the packages install what the zip carries beside the modules
"$root/packaging/msi/make_msi.sh" "$version" "$build32" "$build64" "$work/msi" >/dev/null

# A fresh prefix every run: end the last one's server (this test's own prefix only).
sh "$root/tools/warm_prefix.sh" stop "$work"
[ -d "$work/wineprefix" ] && WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
rm -rf "$work/wineprefix"
sh "$root/tools/warm_prefix.sh" start "$work" "$build64/qsm_idle.exe"

drive=$work/wineprefix/drive_c
mkdir -p "$drive/broken" "$drive/kit" "$drive/packages" "$drive/other"
release="$drive/Program Files (x86)/QuarnelScheduleMgr"
unzip -q "$zip" -d "$release"
unzip -q "$zip" -d "$drive/other/QuarnelScheduleMgr"
cp "$work/msi/QuarnelScheduleMgr-$version-x64.msi" "$drive/packages/QuarnelScheduleMgr-x64.msi"
unzip -q "$zip" -d "$drive/broken/missing-x64"
rm "$drive/broken/missing-x64/x64/QuarnelScheduleMgr.dll"
unzip -q "$zip" -d "$drive/broken/damaged-x86"
echo "not a module" > "$drive/broken/damaged-x86/x86/QuarnelScheduleMgr.dll"

for folder in System32 SysWOW64 Sysnative; do
    mkdir -p "$drive/standin/$folder"
    for program in regsvr32 net reg; do cp "$stand_in" "$drive/standin/$folder/$program.exe"; done
done
# as.cmd ELEVATED WINDOWS SCRIPT runs SCRIPT with the stand-in folder as SystemRoot; its net.exe
# answers as in an elevated prompt (ELEVATED yes) or a plain one (no), and WINDOWS 32-bit
# drops PROCESSOR_ARCHITEW6432, which a prompt of 32-bit Windows does not have.
sed 's/$/\r/' >"$drive/standin/as.cmd" <<'EOF'
@echo off
set "SystemRoot=C:\standin"
set "QSM_EXIT_NET=0"
if "%~1"=="no" set "QSM_EXIT_NET=2"
if "%~2"=="32-bit" set "PROCESSOR_ARCHITEW6432="
call %3
exit /b %errorlevel%
EOF

cd "$release"
for kit in "32 $cxx32" "64 $cxx64"; do
    "${kit#* }" -O2 -Iinclude -o "$drive/kit/scheduler_tour${kit%% *}.exe" examples/cpp/scheduler_tour.cpp \
        include/QuarnelScheduleMgr_i.c -lole32 -loleaut32 -luuid -static
done
echo "prepared $zip in $work/wineprefix"
