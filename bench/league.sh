#!/usr/bin/env bash
# bench/league.sh: the league's hub at scale. make_league writes a hub of BOARDS boards (500)
# with 20 empires each and every member's scores packet waiting in its inbound; then the
# release build's `KVDATA league sync` is timed on it (the packets taken, a table written for
# each member), best of RUNS (3) on a fresh copy each, and once more on the synced hub (nothing
# new: nothing is written), and the page `KVDATA html` of the synced hub is weighed.
#
# Each is measured twice: on a memory file system (/dev/shm), where the flushes cost nothing,
# so that the figure is the program's own work, and on the disk of TMPDIR (/tmp), where every
# packet's flushes (the file and its folder, as for every file replaced) are added. Exits 1
# when the program's own sync takes more than 0.2 s or the page is 2 MB or more.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
BOARDS=${BOARDS:-500}
RUNS=${RUNS:-3}
mem=$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")
disk=${TMPDIR:-/tmp}
work_mem=$(mktemp -d "$mem/kvleague.XXXXXX")
work_disk=$(mktemp -d "$disk/kvleague.XXXXXX")
trap 'rm -rf "$work_mem" "$work_disk"' EXIT

# measure WORK WHERE: the best sync of RUNS, the sync again, the page; sets best, again, page.
measure() {
  local work=$1 where=$2 wall user system rss
  "$build/bench/make_league" "$work/made" --boards "$BOARDS"
  timed() {
    (cd "$work/run/hub" &&
      /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$build/KVDATA" league sync > "$work/out")
    read -r wall user system rss < "$work/time"
    echo "league.sh: $where: $1: $wall s wall, $user s user, $system s system, $rss KiB peak" \
      "($(cat "$work/out"))"
  }
  best=
  for run in $(seq "$RUNS"); do
    rm -rf "$work/run" && cp -a "$work/made" "$work/run"
    timed "sync of $BOARDS boards, run $run"
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
  done
  timed "the same sync again, nothing new"
  again=$wall
  page=$(cd "$work/run/hub" && "$build/KVDATA" html | wc -c)
}

measure "$work_disk" "disk ($disk)"
echo "league.sh: disk ($disk): best sync $best s, again $again s"
measure "$work_mem" "memory ($mem)"
echo "league.sh: memory ($mem): best sync $best s, again $again s (at most 0.2 s);" \
  "page $page bytes (under 2 MB)"
awk "BEGIN { exit !($best <= 0.2 && $again <= 0.2 && $page < 2 * 1024 * 1024) }"
