#!/bin/sh
# The demo: KVCONFIG saves a new game in build-run/demo (its keys come from standard input:
# "8" to Exit, Enter, "Y" to save), the playing program's day is played by play_day, and
# KVMAINT runs two nights on it. The game's files stay in build-run/demo to look at.
# Run from the top of the repository after building into build-run.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD:-$top/build-run}
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
printf '8\rY' | "$build/KVCONFIG" > KVCONFIG.LOG
"$build/play_day" .
"$build/KVMAINT"
[ -t 1 ] && sleep 2
"$build/play_day" .
"$build/KVMAINT"
echo "The demo game is in $demo (the save's screen: KVCONFIG.LOG)."
