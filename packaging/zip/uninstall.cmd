@echo off
rem Removes what install.cmd registered, with the modules in the folder this script is in: on
rem 64-bit Windows x64\ with System32's regsvr32, then x86\ with SysWOW64's; on 32-bit Windows
rem x86\ only. Each module removes its own keys, and the keys that both registry views share go
rem with the last one. Run it from an elevated prompt. It tries every step; exit code 0 when
rem every module is unregistered, 1 when a step failed, named in the output. When
rem QuarnelScheduleMgr is installed by its Windows Installer package or registered from another
rem folder, it names what is there, says how to remove that, changes nothing and exits with 1.
setlocal
set "here=%~dp0"
set "tool=uninstall.cmd"
set "failed="
call :hosts
if errorlevel 1 exit /b 1
call :check_elevated
call :owner
if defined foreign goto refuse
echo Removing the registration of QuarnelScheduleMgr in %here%
if "%regsvr64%"=="" goto only32
call :step "%regsvr64%" "/s /u" x64 "1 of 2" 64-bit unregistering
if errorlevel 1 set "failed=1"
call :step "%regsvr32%" "/s /u" x86 "2 of 2" 32-bit unregistering
if errorlevel 1 set "failed=1"
goto summary
:only32
call :step "%regsvr32%" "/s /u" x86 "1 of 1" 32-bit unregistering
if errorlevel 1 set "failed=1"
:summary
if defined failed goto incomplete
echo QuarnelScheduleMgr is no longer registered; this folder may be deleted now.
exit /b 0
:incomplete
echo %tool%: QuarnelScheduleMgr is not completely removed; see the failed step above.
exit /b 1
