#!/bin/sh
# Runs a Windows test program under Wine with a console of its own (Wine's console on a
# pseudo-terminal of 100 x 30, made by script). The program's output goes to a file and is printed after
# it, without the console's own control sequences; the exit status is the program's.
log=$(mktemp)
script -qec "stty rows 30 cols 100; wine '$1' >'$log' 2>&1" /dev/null </dev/null >/dev/null 2>&1
status=$?
cat "$log"
rm -f "$log"
exit $status
