@echo off
rem The Korvane night for a Windows board: KVMAINT.exe in the game directory, once the board's
rem own nightly event is over, then the game's web page by KVDATA.exe. Copy this file beside
rem the programs (here the game directory C:\BBS\DOORS\KORVANE, holding KVMAINT.exe and
rem KVDATA.exe), set the three names below, and start it every night at a time when nobody
rem plays: as the last line of the board's own nightly batch event
rem     call C:\BBS\DOORS\KORVANE\korvane-nightly.bat
rem or from Task Scheduler, made once in a console run as administrator:
rem     schtasks /Create /TN "Korvane night" /TR "C:\BBS\DOORS\KORVANE\korvane-nightly.bat" /SC DAILY /ST 04:30
rem
rem Each night's entry in the log begins with a line of its date and time, then the night's
rem report, which ends with its summary line ("Korvane night 2026-12-24 04:30: done in 2 s;
rem ..."). --once-a-day runs no second night on a date whose night already ran (the task
rem started again after a restart): one line in the log, status 0. A night that did not
rem complete adds a line with its exit status and what it means
rem ("exit status 53: a game file is missing"; the lines above it name the file) and leaves that
rem status as the batch file's own, so Task Scheduler shows it as the task's last result (0x35
rem for 53). Create the log's folder first; without it the night does not run.
setlocal
set GAME=C:\BBS\DOORS\KORVANE
set LOG=C:\BBS\LOGS\KORVANE.LOG
set PAGE=C:\BBS\WWW\korvane.html

for %%F in ("%LOG%") do set LOGDIR=%%~dpF
if not exist "%LOGDIR%" (
  echo Korvane: the night did not run: the log folder %LOGDIR% is missing
  exit /b 1
)
if not exist "%GAME%\KVMAINT.exe" (
  echo Korvane: the night did not run: %GAME% holds no KVMAINT.exe
  exit /b 1
)
cd /d "%GAME%"
echo == %DATE% %TIME% KVMAINT>>"%LOG%"
KVMAINT.exe --once-a-day >>"%LOG%" 2>&1
set STATUS=%ERRORLEVEL%
if %STATUS%==0 (
  KVDATA.exe html --output "%PAGE%" 2>>"%LOG%"
  if errorlevel 1 echo Korvane: the web page was not written; see %LOG%
  exit /b 0
)
set MEANING=see KVMAINT's manual page
if %STATUS%==53 set MEANING=a game file is missing
if %STATUS%==57 set MEANING=a game file could not be read or written
if %STATUS%==61 set MEANING=the disk is full
if %STATUS%==62 set MEANING=a game file is short
if %STATUS%==64 set MEANING=a file name in GAME.CFG is not a file name
if %STATUS%==70 set MEANING=a game file may not be read or written, or a folder is in its place
if %STATUS%==75 set MEANING=the game was in use
if %STATUS%==76 set MEANING=a path to a game file is not a directory
echo Korvane: the night did not complete, exit status %STATUS%: %MEANING%>>"%LOG%"
echo Korvane: the night did not complete, exit status %STATUS%: %MEANING%; see %LOG%
exit /b %STATUS%
