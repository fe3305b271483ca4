# Sourced with a Windows build folder: Wine, headless, in a prefix of its own under that folder
# (made on first use). Used by tools/build-windows.sh and bench/crash-windows.sh.
export WINEPREFIX=$1/wine-prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
unset DISPLAY
[ -d "$WINEPREFIX" ] || wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
