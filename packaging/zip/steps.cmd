
rem The steps install.cmd and uninstall.cmd share (appended to both when the release is made).
rem Every program runs by its full path, so that none of the same name in the current folder runs.

rem :hosts sets, for this Windows and this prompt's width: wow and native, the folders of the
rem 32-bit and the 64-bit system programs (native empty on 32-bit Windows); regsvr32 and
rem regsvr64, their regsvr32; view32 and view64, reg.exe's options that read each width's
rem registry view; and reg, the reg.exe to read it with.
:hosts
set "native="
set "regsvr64="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" goto hosts_64
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" goto hosts_64_from_32
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" goto hosts_32
echo %tool%: this Windows runs on %PROCESSOR_ARCHITECTURE%; the release has modules for x86 and x64 only.
exit /b 1
:hosts_64
set "native=%SystemRoot%\System32"
goto hosts_both
:hosts_64_from_32
rem A 32-bit prompt on 64-bit Windows sees SysWOW64 as System32; Sysnative is the real one.
set "native=%SystemRoot%\Sysnative"
:hosts_both
set "wow=%SystemRoot%\SysWOW64"
set "regsvr32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "regsvr64=%native%\regsvr32.exe"
set "view32=/reg:32"
set "view64=/reg:64"
set "reg=%SystemRoot%\System32\reg.exe"
exit /b 0
:hosts_32
set "wow=%SystemRoot%\System32"
set "regsvr32=%SystemRoot%\System32\regsvr32.exe"
set "view32="
set "view64="
set "reg=%SystemRoot%\System32\reg.exe"
exit /b 0

rem :check_elevated says so when the prompt is not elevated ("net session" needs an administrator).
:check_elevated
"%SystemRoot%\System32\net.exe" session >nul 2>&1
if not errorlevel 1 exit /b 0
echo %tool%: this prompt is not elevated. The registration lives in HKEY_LOCAL_MACHINE, and
echo Windows refuses to change it with access denied: open a prompt with "Run as administrator"
echo and run %tool% there.
exit /b 0

rem :owner sets foreign to what holds the registration when it is not this folder's, and remedy
rem to how to switch: the Windows Installer package of QuarnelScheduleMgr (found by its upgrade
rem code, named with its version), or a module registered from another folder. Both stay empty
rem when nothing is registered or only this folder's modules are. 10B49675... is the packages'
rem upgrade code, {57694B01-4C60-4839-9A8B-AAEE16F2EA07}, in the packed form of the installer's keys.
:owner
set "foreign="
set "remedy="
for /f "tokens=1" %%p in ('""%reg%" query "HKLM\SOFTWARE\Classes\Installer\UpgradeCodes\10B4967506C49384A9B8AAEE612FAE70" %view64% 2>nul"') do call :owner_package %%p
if defined foreign exit /b 0
call :owner_module x86 32-bit "%view32%"
if defined foreign exit /b 0
if "%regsvr64%"=="" exit /b 0
call :owner_module x64 64-bit "%view64%"
exit /b 0

rem :owner_package PACKED_PRODUCT_CODE: the installed package of that product, if it is one.
:owner_package
set "properties=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\%~1\InstallProperties"
call :value "%properties%" "/v DisplayName" "%view64%"
if not defined value exit /b 0
set "product=%value%"
call :value "%properties%" "/v DisplayVersion" "%view64%"
set "foreign=%product% %value% is installed by its Windows Installer package (Settings, Apps lists it as "%product%")."
if "%tool%"=="install.cmd" set "remedy=To use this folder instead, remove that package in Settings, Apps first, then run install.cmd again."
if "%tool%"=="uninstall.cmd" set "remedy=Remove it in Settings, Apps: uninstall.cmd removes only what the install.cmd of its own folder registered."
exit /b 0

rem :owner_module FOLDER WIDTH VIEW: the module registered for WIDTH programs, when it is not
rem this folder's FOLDER\QuarnelScheduleMgr.dll.
:owner_module
call :value "HKCR\CLSID\{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}\InprocServer32" "/ve" "%~3"
if not defined value exit /b 0
if /i "%value%"=="%here%%~1\QuarnelScheduleMgr.dll" exit /b 0
set "foreign=QuarnelScheduleMgr is registered for %~2 programs from another folder: %value%."
for %%f in ("%value%\..\..") do set "other=%%~ff\uninstall.cmd"
if not exist "%other%" set "other=the uninstall.cmd of the folder that registered it"
if "%tool%"=="install.cmd" set "remedy=To use this folder instead, run %other% first, then install.cmd again."
if "%tool%"=="uninstall.cmd" set "remedy=To remove it, run %other%: uninstall.cmd removes only what the install.cmd of its own folder registered."
exit /b 0

rem :value KEY OPTION VIEW sets value to the text of KEY's value that OPTION names ("/ve" the
rem default), read in VIEW (a text with variables, REG_EXPAND_SZ, with them expanded); empty when
rem there is none.
:value
set "value="
for /f "tokens=*" %%l in ('""%reg%" query "%~1" %~2 %~3 2>nul"') do call :value_of "%%l"
exit /b 0
:value_of
set "line=%~1"
if not "%line:REG_EXPAND_SZ=%"=="%line%" goto value_of_expand
if "%line:REG_SZ=%"=="%line%" exit /b 0
set "line=%line:*REG_SZ=%"
goto value_of_text
:value_of_expand
set "line=%line:*REG_EXPAND_SZ=%"
:value_of_text
for /f "tokens=* delims= " %%v in ("%line%") do set "value=%%v"
exit /b 0

rem :refuse says what holds the registration and how to switch; exit code 1.
:refuse
echo %tool%: %foreign%
echo %remedy%
echo Nothing was changed.
exit /b 1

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
