#!/bin/bash
# The crash benchmark: kills the stress night with SIGKILL at random moments, runs it again and
# compares the directory with one clean night (clock stopped, tools/fixed_clock_run); then weighs
# the rollback journal: the same night with and without it, time and peak memory, both with
# every game file flushed to disk at the end (the journal's commit flushes what the night
# appended; without it the kernel writes that back later).
#
#   bench/crash.sh          from the top of the repository
#
# Environment: KILLS (15), CRASH_QUEUE (3000) and CRASH_PICK8 (2000) for the killed nights;
# QUEUE (100000), PICK8 (100000), JACKPOT (10000), LOTTO (60), TAPS (8), TAP_BYTES (4194304)
# for the journal's cost; RUNS (3; the best counts). Exit status 0 when every killed night
# came back equal and the journal costs at most 2 %.
set -euo pipefail

source "$(dirname "$0")/setup.sh"
work=$build/crash-work
KILLS=${KILLS:-15}
CRASH_QUEUE=${CRASH_QUEUE:-3000}
CRASH_PICK8=${CRASH_PICK8:-2000}
RUNS=${RUNS:-3}

night=$build/fixed_clock_run
rm -rf "$work"
mkdir -p "$work"

fresh() {
    rm -rf "$work/run"
    cp -r "$work/$1" "$work/run"
    sync
}

# 1. Killed nights.
"$build/bench/make_stress" "$work/busy" --queue "$CRASH_QUEUE" --pick8 "$CRASH_PICK8" \
    --jackpot 1000 --lotto 10 --taps 4 --tap-bytes 65536
fresh busy
start=$(date +%s.%N)
"$night" night "$work/run" >/dev/null
clean_seconds=$(echo "$(date +%s.%N) - $start" | bc)
rm -rf "$work/clean"
mv "$work/run" "$work/clean"
echo "clean night: ${clean_seconds}s"

failures=0
for i in $(seq "$KILLS"); do
    fresh busy
    # A moment within the night: a random fraction of its clean length.
    delay=$(awk -v s="$clean_seconds" -v r="$RANDOM" 'BEGIN{printf "%.4f", s * r / 32767}')
    "$night" night "$work/run" >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # Run again: the whole night when it had not committed (its journal is there, or it had
    # not begun), else only the start's recovery, as the next program to open the game makes.
    if [ -e "$work/run/KVUNDO.JNL" ] || cmp -s "$work/run/KVUSER.DAT" "$work/busy/KVUSER.DAT"; then
        what="night run again"
        "$night" night "$work/run" >/dev/null 2>"$work/again.err"
    else
        what="done before the kill"
        "$night" night "$work/run" --recover 2>"$work/again.err"
    fi
    if diff -r "$work/clean" "$work/run" >/dev/null; then
        echo "kill $i after ${delay}s: $what: equal"
    else
        echo "kill $i after ${delay}s: $what: DIFFERS"
        failures=$((failures + 1))
    fi
done

# 2. The journal's cost on the stress night.
"$build/bench/make_stress" "$work/stress" --queue "$QUEUE" --taps "$TAPS" --pick8 "$PICK8" \
    --jackpot "$JACKPOT" --lotto "$LOTTO" --tap-bytes "$TAP_BYTES"
# best ARGS: the best of RUNS nights as "night_seconds durable_seconds peak_kb", where durable
# adds flushing every game file afterwards (coreutils sync FILE...): a night with the journal
# flushes what it appended before its commit point, one without leaves that to the kernel.
best() {
    local best="" t s e
    for _ in $(seq "$RUNS"); do
        fresh stress
        /usr/bin/time -f "%e %M" -o "$work/time" "$night" night "$work/run" "$@" >/dev/null
        s=$(date +%s.%N)
        sync "$work/run"/*
        e=$(date +%s.%N)
        t=$(awk -v n="$(cut -d' ' -f1 "$work/time")" -v m="$(cut -d' ' -f2 "$work/time")" \
            -v f="$(echo "$e - $s" | bc)" 'BEGIN{printf "%.2f %.2f %d", n, n + f, m}')
        if [ -z "$best" ] || awk -v a="$(echo "$t" | cut -d' ' -f2)" \
            -v b="$(echo "$best" | cut -d' ' -f2)" 'BEGIN{exit !(a<b)}'; then
            best=$t
        fi
    done
    echo "$best"
}
field() { echo "$1" | cut -d' ' -f"$2"; }
with=$(best)
without=$(best --no-journal)
raw=$(awk -v a="$(field "$with" 1)" -v b="$(field "$without" 1)" 'BEGIN{printf "%.3f", a / b}')
ratio=$(awk -v a="$(field "$with" 2)" -v b="$(field "$without" 2)" 'BEGIN{printf "%.3f", a / b}')
echo "stress night with the journal:    wall $(field "$with" 1)s, flushed $(field "$with" 2)s, peak $(field "$with" 3) KiB"
echo "stress night without the journal: wall $(field "$without" 1)s, flushed $(field "$without" 2)s, peak $(field "$without" 3) KiB"
echo "journal cost: x $ratio with the files flushed on both sides (x $raw for the night alone,"
echo "              which now waits for its appended data to reach the disk before it commits)"

status=0
if [ "$failures" -eq 0 ]; then
    echo "ok    every killed night came back equal ($KILLS)"
else
    echo "MISS  $failures of $KILLS killed nights differ"
    status=1
fi
if awk -v r="$ratio" 'BEGIN{exit !(r <= 1.02)}'; then
    echo "ok    journal within 2 % ($ratio)"
else
    echo "MISS  journal above 2 % ($ratio)"
    status=1
fi
exit $status
