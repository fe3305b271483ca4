#!/bin/bash
# The stress-night benchmark: builds release binaries in build-bench, generates stress games,
# runs the night on fresh copies and compares it with its trace floor (the same file
# operations and nothing else) and its physical floor (each file read once, each change
# written with one write and one flush), with the queue at three lengths, on a game of many
# taps, and in an 80 x 25 tmux terminal.
#
#   bench/run.sh            from the top of the repository
#
# Sizes (environment): QUEUE (100000), PICK8 (100000), JACKPOT (10000), LOTTO (60 tickets a
# player), TAPS (8), TAP_BYTES (4194304 per tap target's message file), SERIES (the queue
# lengths of the linearity check, "10000 100000 1000000"), RUNS (3; the best of them counts),
# LONG_BYTES (1073741824: the unclosed quoted item of the memory check); the game of many
# taps: TAP_QUEUE (50000), TAP_TAPS (1000), TAP_PICK8 (50000), TAP_JACKPOT (5000),
# TAP_TAP_BYTES (75000).
# Exit status 0 when every target is met; a step that fails stops the script with a message
# saying which (status 99).
set -eEuo pipefail
shopt -s inherit_errexit
# Said once, where the failure is; the script and the steps it runs in subshells then stop.
trap 'st=$?; [ "$st" -eq 99 ] || echo "bench/run.sh: stopped: line $LINENO: $BASH_COMMAND (status $st)" >&2; exit 99' ERR
die() {
    echo "bench/run.sh: stopped: $*" >&2
    exit 99
}

source "$(dirname "$0")/setup.sh"
work=$build/stress-work
SERIES=${SERIES:-"10000 100000 1000000"}
RUNS=${RUNS:-3}
LONG_BYTES=${LONG_BYTES:-1073741824}
TAP_QUEUE=${TAP_QUEUE:-50000}
TAP_TAPS=${TAP_TAPS:-1000}
TAP_PICK8=${TAP_PICK8:-50000}
TAP_JACKPOT=${TAP_JACKPOT:-5000}
TAP_TAP_BYTES=${TAP_TAP_BYTES:-75000}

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

# keep_best VAR COMMAND...: runs COMMAND, whose output is one line of times ("wall user sys
# ..."), and keeps in VAR the one of it and VAR's line with the smaller wall time. A command
# that fails or prints anything else stops the script.
keep_best() {
    local out
    out=$("${@:2}")
    [[ $out =~ ^[0-9.]+( [0-9.]+)*$ ]] || die "'${*:2}' gave no times: '$out'"
    if [ -z "${!1}" ] || awk -v a="${out%% *}" -v b="${!1%% *}" 'BEGIN{exit !(a<b)}'; then
        printf -v "$1" '%s' "$out"
    fi
}

# night_once TEMPLATE: one headless night on a fresh copy, "wall user sys peak_kb".
night_once() {
    fresh "$1"
    (cd "$work/run" && /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$kvmaint" >"$work/night.out")
    grep -q "Maintenance completed" "$work/night.out" || die "the night failed (see $work/night.out)"
    cat "$work/time"
}

# night TEMPLATE: the best of RUNS headless nights.
night() {
    local b=""
    for _ in $(seq "$RUNS"); do keep_best b night_once "$1"; done
    echo "$b"
}

# record TEMPLATE: records the night's file operations in $work/trace.bin (its snapshot's
# folder, copies and links included) and keeps the directory the night left in $work/traced.
record() {
    fresh "$1"
    "$build/bench/night_trace" "$work/run" "$work/trace.bin"
    rm -rf "$work/traced"
    mv "$work/run" "$work/traced"
}

# floor_once TEMPLATE: one replay of the recorded operations on a fresh copy, "wall user sys";
# the replayed directory must equal the recorded night's, byte for byte.
floor_once() {
    fresh "$1"
    local out
    out=$("$build/bench/night_floor" "$work/run" "$work/trace.bin") ||
        die "the trace floor could not replay the night's operations (night_floor, above)"
    awk '{print $3, $5, $7}' <<<"$out"
    diff -r "$work/traced" "$work/run" >/dev/null || die "the floor's replay differs from the night"
}

# physical_once TEMPLATE: the physical floor of the recorded night's result on a fresh copy,
# "wall user sys"; it must leave the night's directory, byte for byte.
# With a second argument (--writeback-first), the floor that begins writing every file before
# it flushes the first, as the night's commit does.
physical_once() {
    fresh "$1"
    local out
    out=$("$build/bench/physical_floor" ${2:-} "$work/$1" "$work/traced" "$work/run") ||
        die "the physical floor failed (physical_floor, above)"
    awk '{print $3, $5, $7}' <<<"$out"
    diff -r "$work/traced" "$work/run" >/dev/null || die "the physical floor differs from the night"
}

# tmux_once TEMPLATE: one night in a detached 80 x 25 tmux terminal, "wall user sys peak_kb".
tmux_once() {
    fresh "$1"
    local sock=kvbench-$$
    printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
    tmux -L "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
        "cd '$work/run' && /usr/bin/time -f '%e %U %S %M' -o '$work/tmux.time' '$kvmaint'; tmux -L $sock wait-for -S kvdone"
    tmux -L "$sock" wait-for kvdone
    tmux -L "$sock" capture-pane -e -p >"$work/tmux.screen"
    tmux -L "$sock" kill-server
    grep -q "Maintenance completed" "$work/tmux.screen" || die "the tmux night failed"
    # Shown live, in colour (blue work area), not as the plain report of a small terminal.
    grep -q $'\e\\[44m' "$work/tmux.screen" || die "the tmux night was not live"
    cat "$work/tmux.time"
}

failed=0
check() {  # check DESCRIPTION CONDITION(awk)
    if awk "BEGIN{exit !($2)}"; then echo "  ok    $1"; else echo "  FAIL  $1"; failed=1; fi
}

echo "stress game: queue $QUEUE, taps $TAPS, Pick-8 $PICK8, jackpot $JACKPOT, lotto $LOTTO a player, tap files $TAP_BYTES bytes"
echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
make_template main "$QUEUE"
record main
# Alternating headless night, floors and tmux night on fresh copies, so that a change in the
# machine's load falls on all three alike; the best of RUNS of each counts.
nb="" fb="" pb="" wb="" tb=""
for _ in $(seq "$RUNS"); do
    keep_best nb night_once main
    keep_best fb floor_once main
    keep_best pb physical_once main
    keep_best wb physical_once main --writeback-first
    keep_best tb tmux_once main
done
rm -f "$work/trace.bin"
read -r n_wall n_user n_sys n_kb <<<"$nb"
read -r f_wall f_user f_sys <<<"$fb"
read -r p_wall p_user p_sys <<<"$pb"
read -r w_wall w_user w_sys <<<"$wb"
read -r t_wall t_user t_sys t_kb <<<"$tb"
printf '                wall      user      sys       peak\n'
printf 'headless night: %-9s %-9s %-9s %s KiB\n' "${n_wall}s" "${n_user}s" "${n_sys}s" "$n_kb"
printf 'trace floor:    %-9s %-9s %-9s\n' "${f_wall}s" "${f_user}s" "${f_sys}s"
printf 'physical floor: %-9s %-9s %-9s\n' "${p_wall}s" "${p_user}s" "${p_sys}s"
printf 'writeback first:%-9s %-9s %-9s (the physical floor flushing as the commit does)\n' \
    "${w_wall}s" "${w_user}s" "${w_sys}s"
printf 'tmux night:     %-9s %-9s %-9s %s KiB\n' "${t_wall}s" "${t_user}s" "${t_sys}s" "$t_kb"
f_share=$(awk "BEGIN{printf \"%.0f\", 100*$f_user/($f_user+$f_sys)}")
r_floor=$(awk "BEGIN{printf \"%.2f\", $n_wall/$f_wall}")
r_cpu=$(awk "BEGIN{printf \"%.2f\", ($n_user+$n_sys)/($f_user+$f_sys)}")
r_phys=$(awk "BEGIN{printf \"%.2f\", $n_wall/$p_wall}")
r_tmux=$(awk "BEGIN{printf \"%.2f\", $t_wall/$n_wall}")
r_wb=$(awk "BEGIN{printf \"%.2f\", $n_wall/$w_wall}")
echo "night / trace floor = $r_floor (cpu $r_cpu)    night / physical floor = $r_phys (writeback first $r_wb)    tmux / headless = $r_tmux    floor user share ${f_share}%"
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "game of many taps: queue $TAP_QUEUE, taps $TAP_TAPS, Pick-8 $TAP_PICK8, jackpot $TAP_JACKPOT, tap files $TAP_TAP_BYTES bytes"
"$build/bench/make_stress" "$work/taps" --queue "$TAP_QUEUE" --taps "$TAP_TAPS" \
    --pick8 "$TAP_PICK8" --jackpot "$TAP_JACKPOT" --lotto "$LOTTO" --tap-bytes "$TAP_TAP_BYTES"
record taps
gb="" gf="" gp=""
for _ in $(seq "$RUNS"); do
    keep_best gb night_once taps
    keep_best gf floor_once taps
    keep_best gp physical_once taps
done
rm -f "$work/trace.bin"
read -r g_wall g_user g_sys g_kb <<<"$gb"
read -r gf_wall gf_user gf_sys <<<"$gf"
read -r gp_wall gp_user gp_sys <<<"$gp"
printf 'headless night: %-9s %-9s %-9s %s KiB\n' "${g_wall}s" "${g_user}s" "${g_sys}s" "$g_kb"
printf 'trace floor:    %-9s %-9s %-9s\n' "${gf_wall}s" "${gf_user}s" "${gf_sys}s"
printf 'physical floor: %-9s %-9s %-9s\n' "${gp_wall}s" "${gp_user}s" "${gp_sys}s"
r_taps=$(awk "BEGIN{printf \"%.2f\", $g_wall/$gp_wall}")
echo "night / physical floor = $r_taps"
rm -rf "$work/taps" "$work/traced"

echo "queue series:"
prev_q="" prev_t="" slopes=()
max_kb=$n_kb min_kb=$n_kb
for q in $SERIES; do
    make_template "q$q" "$q"
    sb=""
    keep_best sb night "q$q"
    read -r s_wall s_user s_sys s_kb <<<"$sb"
    rm -rf "$work/q$q"
    echo "  queue $q: wall ${s_wall}s user ${s_user}s sys ${s_sys}s peak ${s_kb} KiB"
    [ "$s_kb" -gt "$max_kb" ] && max_kb=$s_kb
    [ "$s_kb" -lt "$min_kb" ] && min_kb=$s_kb
    if [ -n "$prev_q" ]; then
        slope=$(awk "BEGIN{printf \"%.3f\", ($s_wall-$prev_t)/($q-$prev_q)*1e6}")
        echo "    time per 1,000,000 more entries: ${slope}s"
        slopes+=("$slope")
    fi
    prev_q=$q prev_t=$s_wall
done

echo "an unclosed quote of $LONG_BYTES bytes in a tapped message file and in today's news:"
"$build/bench/make_stress" "$work/long" --queue 1 --taps 1 --pick8 0 --jackpot 0 --lotto 0 \
    --tap-bytes 200 --open-quote "$LONG_BYTES"
lb=""
keep_best lb night_once long
read -r l_wall l_user l_sys l_kb <<<"$lb"
l_tap=$(stat -c %s "$work/run/2.ASC")
l_news=$(stat -c %s "$work/run/YNEWS.ASC")
rm -rf "$work/long" "$work/run"
echo "  wall ${l_wall}s user ${l_user}s sys ${l_sys}s peak ${l_kb} KiB; tap copy $l_tap bytes, yesterday's news $l_news bytes"

echo "targets:"
check "night <= 1.5 x physical floor ($r_phys)" "$r_phys <= 1.5"
check "night of many taps <= 1.5 x physical floor ($r_taps)" "$r_taps <= 1.5"
check "peak memory < 16 MiB (largest ${max_kb} KiB, tmux ${t_kb} KiB, many taps ${g_kb} KiB)" \
    "$max_kb < 16384 && $t_kb < 16384 && $g_kb < 16384"
check "peak memory flat in the queue (${min_kb} to ${max_kb} KiB)" "$max_kb - $min_kb <= 1024"
if [ "${#slopes[@]}" -ge 2 ]; then
    check "time linear in the queue (cost per entry ${slopes[0]} then ${slopes[-1]})" \
        "${slopes[-1]} <= 1.5 * ${slopes[0]}"
fi
check "tmux <= 1.05 x headless ($r_tmux)" "$r_tmux <= 1.05"
check "an unclosed quote of $LONG_BYTES bytes copied whole in < 16 MiB (${l_kb} KiB)" \
    "$l_kb < 16384 && $l_tap > $LONG_BYTES && $l_news > $LONG_BYTES"
rm -rf "$work/run" "$work/traced"
exit $failed
