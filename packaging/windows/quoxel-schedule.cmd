@echo off
rem SPDX-License-Identifier: MIT
rem Registers Quoxel's daily run for one board with Task Scheduler: quoxel.exe
rem started in the board's folder every day at 00:01, as the board's own
rem account (schtasks asks for its password), stopped after five minutes.
rem
rem   quoxel-schedule FOLDER ACCOUNT [TASK NAME]
rem   quoxel-schedule /xml FILE FOLDER ACCOUNT
rem
rem The second form only writes the filled-in task to FILE, to read or to
rem import by hand. Run it from an administrator's prompt to register a task
rem for another account.
setlocal DisableDelayedExpansion
set "xml_only="
if /i "%~1"=="/xml" (
  set "xml_only=%~2"
  shift
  shift
)
if "%~2"=="" goto usage
set "folder=%~1"
set "account=%~2"
set "name=%~3"
if not defined name set "name=Quoxel daily run"
rem A backslash before a closing quote escapes it on the next program's
rem command line ("C:\BBS\" reads as C:\BBS"), so the folder never ends in one.
if "%folder:~-1%"=="\" set "folder=%folder%."

set "xml=%xml_only%"
if not defined xml set "xml=%TEMP%\quoxel-task-%RANDOM%%RANDOM%.xml"
"%~dp0quoxel-task.exe" -- "%~dp0quoxel-daily.xml" "%xml%" "%folder%" "%account%" "%~dp0quoxel.exe"
if errorlevel 1 exit /b 1
if defined xml_only exit /b 0

rem By its full name: cmd looks in the current folder first.
"%SystemRoot%\System32\schtasks.exe" /create /tn "%name%" /xml "%xml%" /ru "%account%" /rp
set "status=%errorlevel%"
del "%xml%"
exit /b %status%

:usage
echo usage: quoxel-schedule FOLDER ACCOUNT [TASK NAME]>&2
echo        quoxel-schedule /xml FILE FOLDER ACCOUNT>&2
exit /b 2
