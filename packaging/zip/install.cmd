@echo off
rem Registers QuarnelScheduleMgr from the folder this script is in. On 64-bit Windows both
rem modules: x86\ with SysWOW64's regsvr32 (for 32-bit programs), then x64\ with System32's
rem (for 64-bit programs); on 32-bit Windows x86\ only. Run it from an elevated prompt.
rem Exit code 0 when every module is registered; 1 when a step failed, named in the output, or
rem when QuarnelScheduleMgr is installed by its Windows Installer package or registered from
rem another folder: then it names what is there, says how to switch, and changes nothing.
rem It stops at the first failure: what an earlier step registered stays, and uninstall.cmd
rem removes it.
setlocal
set "here=%~dp0"
set "tool=install.cmd"
call :hosts
if errorlevel 1 exit /b 1
call :check_elevated
call :owner
if defined foreign goto refuse
echo Installing QuarnelScheduleMgr from %here%
if "%regsvr64%"=="" goto only32
call :step "%regsvr32%" "/s" x86 "1 of 2" 32-bit registering
if errorlevel 1 exit /b 1
call :step "%regsvr64%" "/s" x64 "2 of 2" 64-bit registering
if errorlevel 1 exit /b 1
echo QuarnelScheduleMgr is installed for 32-bit and 64-bit programs. Check it with the tour
echo through the host of each width:
echo   "%native%\cscript.exe" "%here%examples\tour.vbs"
echo   "%wow%\cscript.exe" "%here%examples\tour.vbs"
exit /b 0
:only32
call :step "%regsvr32%" "/s" x86 "1 of 1" 32-bit registering
if errorlevel 1 exit /b 1
echo QuarnelScheduleMgr is installed for 32-bit programs. Check it with the tour:
echo   "%wow%\cscript.exe" "%here%examples\tour.vbs"
exit /b 0
