
rem The steps install.cmd and uninstall.cmd share (appended to both when the release is made).

rem :hosts sets regsvr32 to the 32-bit regsvr32 and regsvr64 to the 64-bit one (empty on 32-bit
rem Windows).
:hosts
set "regsvr64="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" goto hosts_64
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" goto hosts_64_from_32
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" goto hosts_32
echo %tool%: this Windows runs on %PROCESSOR_ARCHITECTURE%; the release has modules for x86 and x64 only.
exit /b 1
:hosts_64
set "regsvr32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "regsvr64=%SystemRoot%\System32\regsvr32.exe"
exit /b 0
:hosts_64_from_32
rem A 32-bit prompt on 64-bit Windows sees SysWOW64 as System32; Sysnative is the real one.
set "regsvr32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "regsvr64=%SystemRoot%\Sysnative\regsvr32.exe"
exit /b 0
:hosts_32
set "regsvr32=%SystemRoot%\System32\regsvr32.exe"
exit /b 0

rem :check_elevated says so when the prompt is not elevated ("net session" needs an administrator;
rem every program runs by its full path, so that none of the same name in the current folder runs).
:check_elevated
"%SystemRoot%\System32\net.exe" session >nul 2>&1
if not errorlevel 1 exit /b 0
echo %tool%: this prompt is not elevated. The registration lives in HKEY_LOCAL_MACHINE, and
echo Windows refuses to change it with access denied: open a prompt with "Run as administrator"
echo and run %tool% there.
exit /b 0

rem :step REGSVR32 OPTIONS FOLDER STEP WIDTH DOING runs REGSVR32 OPTIONS on
rem FOLDER\QuarnelScheduleMgr.dll and says what it did; exit code 1 when the module is missing
rem or regsvr32 fails.
:step
set "module=%here%%~3\QuarnelScheduleMgr.dll"
echo Step %~4: %~6 %~3\QuarnelScheduleMgr.dll for %~5 programs
if not exist "%module%" goto step_missing
"%~1" %~2 "%module%"
set "code=%errorlevel%"
if "%code%"=="0" goto step_done
call :reason %code%
echo %tool%: step %~4 failed: "%~1" %~2 "%module%" exited with %code%: %reason%.
exit /b 1
:step_missing
echo %tool%: step %~4 failed: "%module%" is missing.
exit /b 1
:step_done
echo Step %~4 done.
exit /b 0

rem :reason CODE sets reason to what regsvr32's exit code CODE means.
:reason
set "reason=an unknown exit code"
if "%~1"=="1" set "reason=regsvr32 was given bad arguments"
if "%~1"=="2" set "reason=regsvr32 could not start COM"
if "%~1"=="3" set "reason=the module cannot be loaded: it is damaged, or not of this width"
if "%~1"=="4" set "reason=the file has no registration entry point: it is not this server's module"
if "%~1"=="5" set "reason=the module's own registration failed, with access denied when the prompt is not elevated"
exit /b 0
