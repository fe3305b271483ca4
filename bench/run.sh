#!/bin/bash
# The stress-night benchmark: builds release binaries in build-bench, generates stress games,
# runs the night on fresh copies and compares it with its floor (the same file operations and
# nothing else), with the queue at three lengths, and in an 80 x 25 tmux terminal.
#
#   bench/run.sh            from the top of the repository
#
# Sizes (environment): QUEUE (100000), PICK8 (100000), JACKPOT (10000), LOTTO (60 tickets a
# player), TAPS (8), TAP_BYTES (4194304 per tap target's message file), SERIES (the queue
# lengths of the linearity check, "10000 100000 1000000"), RUNS (2; the best of them counts).
# Exit status 0 when every target is met.
set -euo pipefail

source "$(dirname "$0")/setup.sh"
work=$build/stress-work
SERIES=${SERIES:-"10000 100000 1000000"}
RUNS=${RUNS:-2}

kvmaint=$build/KVMAINT
rm -rf "$work"
mkdir -p "$work"

# make_template NAME QUEUE: a stress game with that queue length in $work/NAME.
make_template() {
    "$build/bench/make_stress" "$work/$1" --queue "$2" --taps "$TAPS" --pick8 "$PICK8" \
        --jackpot "$JACKPOT" --lotto "$LOTTO" --tap-bytes "$TAP_BYTES"
}

# fresh TEMPLATE: a fresh copy of the template in $work/run, on a settled disk.
fresh() {
    rm -rf "$work/run"
    cp -r "$work/$1" "$work/run"
    sync
}

# night TEMPLATE: the best of RUNS headless nights as "wall user sys peak_kb".
night() {
    local best="" t
    for _ in $(seq "$RUNS"); do
        fresh "$1"
        (cd "$work/run" && /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$kvmaint" >"$work/night.out")
        t=$(cat "$work/time")
        grep -q "Maintenance completed" "$work/night.out" || { echo "the night failed" >&2; exit 1; }
        if [ -z "$best" ] || awk -v a="${t%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then
            best=$t
        fi
    done
    echo "$best"
}

# floor TEMPLATE: records the night's file operations, then the best of RUNS replays of them
# on fresh copies as "wall cpu"; the replayed directory must equal the recorded night's.
floor() {
    fresh "$1"
    "$build/bench/night_trace" "$work/run" "$work/trace.bin"
    rm -rf "$work/traced"
    mv "$work/run" "$work/traced"
    local best="" t
    for _ in $(seq "$RUNS"); do
        fresh "$1"
        t=$("$build/bench/night_floor" "$work/run" "$work/trace.bin" | awk '{print $3, $5}')
        diff -r "$work/traced" "$work/run" >/dev/null ||
            { echo "the floor's replay differs from the night" >&2; exit 1; }
        if [ -z "$best" ] || awk -v a="${t%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then
            best=$t
        fi
    done
    rm -f "$work/trace.bin"
    echo "$best"
}

# tmux_night TEMPLATE: one night in a detached 80 x 25 tmux terminal, "wall user sys peak_kb".
tmux_night() {
    fresh "$1"
    local sock=kvbench-$$
    printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
    tmux -L "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
        "cd '$work/run' && /usr/bin/time -f '%e %U %S %M' -o '$work/tmux.time' '$kvmaint'; tmux -L $sock wait-for -S kvdone"
    tmux -L "$sock" wait-for kvdone
    tmux -L "$sock" capture-pane -e -p >"$work/tmux.screen"
    tmux -L "$sock" kill-server
    grep -q "Maintenance completed" "$work/tmux.screen" || { echo "the tmux night failed" >&2; exit 1; }
    # Shown live, in colour (blue work area), not as the plain report of a small terminal.
    grep -q $'\e\\[44m' "$work/tmux.screen" || { echo "the tmux night was not live" >&2; exit 1; }
    cat "$work/tmux.time"
}

failed=0
check() {  # check DESCRIPTION CONDITION(awk)
    if awk "BEGIN{exit !($2)}"; then echo "  ok    $1"; else echo "  FAIL  $1"; failed=1; fi
}

echo "stress game: queue $QUEUE, taps $TAPS, Pick-8 $PICK8, jackpot $JACKPOT, lotto $LOTTO a player, tap files $TAP_BYTES bytes"
make_template main "$QUEUE"
read -r n_wall n_user n_sys n_kb <<<"$(night main)"
read -r f_wall f_cpu <<<"$(floor main)"
read -r t_wall t_user t_sys t_kb <<<"$(tmux_night main)"
echo "headless night: wall ${n_wall}s cpu $(awk "BEGIN{print $n_user+$n_sys}")s (user $n_user sys $n_sys) peak ${n_kb} KiB"
echo "floor:          wall ${f_wall}s cpu ${f_cpu}s"
echo "tmux night:     wall ${t_wall}s cpu $(awk "BEGIN{print $t_user+$t_sys}")s peak ${t_kb} KiB"
r_floor=$(awk "BEGIN{printf \"%.2f\", $n_wall/$f_wall}")
r_tmux=$(awk "BEGIN{printf \"%.2f\", $t_wall/$n_wall}")
echo "night / floor = $r_floor    tmux / headless = $r_tmux"

echo "queue series:"
prev_q="" prev_t="" slopes=()
max_kb=$n_kb
for q in $SERIES; do
    make_template "q$q" "$q"
    read -r s_wall s_user s_sys s_kb <<<"$(night "q$q")"
    rm -rf "$work/q$q"
    echo "  queue $q: wall ${s_wall}s cpu $(awk "BEGIN{print $s_user+$s_sys}")s peak ${s_kb} KiB"
    [ "$s_kb" -gt "$max_kb" ] && max_kb=$s_kb
    if [ -n "$prev_q" ]; then
        slope=$(awk "BEGIN{printf \"%.3f\", ($s_wall-$prev_t)/($q-$prev_q)*1e6}")
        echo "    time per 1,000,000 more entries: ${slope}s"
        slopes+=("$slope")
    fi
    prev_q=$q prev_t=$s_wall
done

echo "targets:"
check "night <= 1.3 x floor ($r_floor)" "$r_floor <= 1.3"
check "peak memory < 16 MiB (largest ${max_kb} KiB, tmux ${t_kb} KiB)" "$max_kb < 16384 && $t_kb < 16384"
if [ "${#slopes[@]}" -ge 2 ]; then
    check "time linear in the queue (cost per entry ${slopes[0]} then ${slopes[-1]})" \
        "${slopes[-1]} <= 1.5 * ${slopes[0]}"
fi
check "tmux <= 1.2 x headless ($r_tmux)" "$r_tmux <= 1.2"
rm -rf "$work/run" "$work/traced"
exit $failed
