#!/usr/bin/env bash
# tests/fuzz/make_corpus.sh BUILD: writes the fuzz targets' seeds into tests/fuzz/corpus/ from
# real games: the configuration program's save of a new game with a day played on it by
# play_day (the demo's game), the same game after a night, and a small stress game. BUILD is
# a build directory of the programs (e.g. build-run). The seeds are checked in; run this only
# to make them anew.
#
# A seed of a target that takes several files holds each as a header line "=== NAME" and the
# file's bytes (tests/fuzz/fuzz_support.h).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: make_corpus.sh BUILD}" && pwd)
out=$top/tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pack SEED DIR FILE...: the files of DIR as one seed.
pack() {
  local seed=$1 dir=$2 sep=''
  shift 2
  mkdir -p "$(dirname "$seed")"
  for f in "$@"; do
    printf '%s=== %s\n' "$sep" "$f"
    cat "$dir/$f"
    sep=$'\n'
  done > "$seed"
}

# The demo's game: a save, then a day of three empires.
day=$work/day
mkdir -p "$day"
(cd "$day" && printf '8\rY' | "$build/KVCONFIG" > /dev/null && "$build/play_day" .)
# The same game after its night and a second day (message files, real news).
night=$work/night
cp -r "$day" "$night"
(cd "$night" && "$build/KVMAINT" > /dev/null && "$build/play_day" .)
# A small stress game: every covert code, taps, many tickets, a pool used up.
stress=$work/stress
"$build/bench/make_stress" "$stress" --queue 40 --taps 2 --pick8 12 --jackpot 12 --lotto 3 \
  --tap-bytes 300 > /dev/null
head -c 120 "$stress/PICK8.DAT" > "$work/pick8" && mv "$work/pick8" "$stress/PICK8.DAT"

rm -rf "$out"
mkdir -p "$out"/{config,records,keyboard,news_rollover,covert_queue,lottery,night,kvdata,journal,league_packet}

# GAME.CFG as the save writes it, and as editors and old disks leave it.
cp "$day/GAME.CFG" "$out/config/saved"
printf '"C:\\BBS\\SCORES, NEW","D:\\DOOR\\DORINFO1.DEF"\r\n' > "$out/config/quoted"
printf 'SCFILE,DORINFO1.DEF\r\n' > "$out/config/one_line_comma"
printf '  SCFILE  \n\tDORINFO1.DEF' > "$out/config/blanks_lf"
printf 'SCFILE\r\n' > "$out/config/one_item"
printf 'SCFILE\r\nDORINFO1.DEF\r\n\x1a' > "$out/config/ctrl_z"

# The record files of a game after a night, one of each, and a cut one.
for f in KVUSER.DAT GAME.DAT KVTREAT.DAT GALLOT.DAT; do cp "$night/$f" "$out/records/$f"; done
head -c 500 "$night/KVUSER.DAT" > "$out/records/KVUSER.cut"

# Keys: a flag byte (1: UTF-8), then the bytes (0xFF n: a pause of n ms).
printf '\x00''8\r2\r\x1b[A\x1b[B\rName\x7f\r\nY' > "$out/keyboard/menu_keys"
printf '\x00\x1bOx\x1bOr\x1bOM\x1b[[A\x1b[15~\x1b[1;5C\x1b[24~\x1b[Z' > "$out/keyboard/sequences"
printf '\x00\x1b\xff\x50[A\x1b\x1b[B\x1b[\xff\x30\x31~q\x1b' > "$out/keyboard/escape_pauses"
printf '\x01Zo\xc3\xab\xe2\x96\x91\xc2\xa3\xe2\x98\xba\xc3\xff\x64\xab\x03x' > "$out/keyboard/utf8"

# Today's news of a real night, and of a new game.
pack "$out/news_rollover/after_night" "$night" TNEWS.ASC TNEWS.ANS
pack "$out/news_rollover/new_game" "$day" TNEWS.ASC TNEWS.ANS

# The queue of a day with the players and the tapped files; the stress game's queue.
pack "$out/covert_queue/day" "$night" SAB.DAT 3.ASC 4.ANS
printf '\n=== RANDOM\n\xf0\x00\x10\x00\xf0\x00\x10\x00\xf0\x00' >> "$out/covert_queue/day"
pack "$out/covert_queue/stress" "$stress" SAB.DAT 19.ASC
printf '  5 \r\n 25 \r\n 4 \r\n 0 \r\n-3,2,4,1\r\n2,3,x,1\r\n2,3,107,2\r\n4,5' \
  > "$work/SAB.DAT"
pack "$out/covert_queue/damaged" "$work" SAB.DAT

# The tickets of a day with the game and its players; the stress game's used-up pool.
pack "$out/lottery/day" "$night" PICK8.DAT JACK.DAT GALLOT.DAT GAME.DAT
pack "$out/lottery/stress" "$stress" PICK8.DAT JACK.DAT GALLOT.DAT
printf '2,5,17\r\n21,1,2,3,4,5,6,7,8\r\n"3",1,2,3,4,5,6,7,8,9\r\n' > "$work/PICK8.DAT"
printf '0,1111\r\n4,4444\r\n2' > "$work/JACK.DAT"
pack "$out/lottery/damaged" "$work" PICK8.DAT JACK.DAT

# A whole game: a day to carry out, the same with only the files a night needs, a game whose
# player file is cut short, and one whose score path holds NUL bytes.
pack "$out/night/day" "$night" GAME.CFG GAME.DAT KVUSER.DAT KVTREAT.DAT GALLOT.DAT SAB.DAT \
  PICK8.DAT JACK.DAT TNEWS.ASC TNEWS.ANS 3.ASC
pack "$out/night/minimal" "$day" GAME.CFG GAME.DAT KVUSER.DAT
head -c 4000 "$day/KVUSER.DAT" > "$work/KVUSER.DAT"
cp "$day/GAME.CFG" "$day/GAME.DAT" "$work/"
pack "$out/night/short_players" "$work" GAME.CFG GAME.DAT KVUSER.DAT
# The score path with NUL bytes that once made the bulletin's twins one file "SC".
cp "$day/KVUSER.DAT" "$work/"
printf 'SC\0\0FILE\r\nDORINFO1.DEF\r\n' > "$work/GAME.CFG"
pack "$out/night/nul_score_path" "$work" GAME.CFG GAME.DAT KVUSER.DAT

# KVDATA documents: the day's game exported (without blanks between the tokens) and edited by a
# sysop, and documents that are refused.
(cd "$day" && "$build/KVDATA" export) | python3 -c '
import collections, json, sys
doc = json.load(sys.stdin, object_pairs_hook=collections.OrderedDict)
def dump(d, name):
    with open(sys.argv[1] + "/" + name, "w") as f:
        f.write(json.dumps(d, separators=(",", ":")))
doc["players"][1]["empire_name"] = "\u00c4rne \u2554\u2550\u2557 Realm"
doc["players"][1]["credits"] = -2147483648
doc["config"]["score_path"] = "C:\\BBS\\SCORES"
dump(doc, "edited")
' "$out/kvdata"
printf '{"format":"korvane-game","version":1}' > "$out/kvdata/no_config"
printf '{"format":"korvane-game","version":1,"config":{"score_path":"SC' > "$out/kvdata/cut"

# Journals as a crash, a damaged disk or an editor leaves them, with their kept files and the
# game files they name (their file identities are made up, so the files read as played on).
printf '=== KVUNDO.JNL\nKVUNDO\t1\tnight\nA\t1.ASC\nA\t1.ANS\nL\t4242\t11\t1700000000000000000\t19.ASC\nS\t1\t-1\t4343\t11\t1700000000000000000\tKVUSER.DAT\nI\t4444\t7\t1700000000000000001\tKVUSER.DAT\nG\t19.ASC\nZ\t4242\t24\t19.ASC\nS\t2\t10\t4545\t10\t1700000000000000000\tSAB.DAT\nR\tKVHIST.CSV\n\n=== KVUNDO.1\nrecordsTAIL\n=== KVUNDO.2\nan order\r\n\n=== KVUSER.DAT\nRECORDSTAIL\n=== 1.ASC\n\r\nYou gained 14400 credits from bank profits.\r\n\n=== 19.ASC\nold entry\r\nnight entry\r\n\n=== SAB.DAT\ncomputer order\r\n' > "$out/journal/interrupted-night"
printf '=== KVUNDO.JNL\nKVUNDO\t1\tsave\nA\tGALAXY.REC\nS\t1\t-1\t10\t5\t20\tGAME.CFG\nU\n\n=== GALAXY.REC\n 0 \r\n\n=== KVUNDO.1\nSCFILE\r\nDORINFO1.DEF\r\n\n=== GAME.CFG\nwinners\r\nDORINFO1.DEF\r\n' > "$out/journal/rollback-begun"
printf '=== KVUNDO.JNL\nKVUNDO\t1\timport\nA\tNEW.ASC\nZ\t12x\t40\t19.ASC\nA\t19.ASC\n\n=== NEW.ASC\ncreated\r\n\n=== 19.ASC\nold entry\r\n' > "$out/journal/damaged-line"
printf '=== KVUNDO.JNL\nKVUNDO\t1\tnight\nA\tNEW.ASC\nZ\t12\n=== NEW.ASC\ncreated\r\n' > "$out/journal/last-line-cut-short"
printf '=== KVUNDO.JNL\nKVUNDO\t1\tni\n=== KVUNDO.1\nkept just before the crash' > "$out/journal/header-cut-short"
printf '=== KVUNDO.JNL\nKVUNDO\t1\tnight\nA\tNEW.ASC\nB\t0\t9\t1234567\tNEW.ASC\nM\t5.ASC\nG\t5.ASC\nB\t12\t30\t99\t5.ASC\n\n=== NEW.ASC\ncreated\r\n\n=== 5.ASC\nold entry\r\n\x1a' > "$out/journal/blocks-and-mark"

# League packets as sync writes them after the night: a member's scores (node 2) and the hub's
# table for it (node 1, its own board and the member's), with the fuzz target's key.
league=$work/league
mkdir -p "$league"/{in,to2,out}
cp -r "$night" "$league/hub" && cp -r "$night" "$league/member"
key=fuzzing-key-of-node-2
(cd "$league/member" && "$build/KVDATA" league join ORION --node 2 --board "Member É" \
  --hub 1 --key "$key" --inbound ../out --outbound ../in > /dev/null &&
  "$build/KVDATA" league sync > /dev/null)
(cd "$league/hub" && "$build/KVDATA" league host ORION --node 1 --board Hub --inbound ../in \
  > /dev/null && echo "$key" | "$build/KVDATA" league add 2 --key - --outbound ../to2 > /dev/null)
cp "$league"/in/*.KVL "$out/league_packet/scores"
(cd "$league/hub" && "$build/KVDATA" league sync > /dev/null)
cp "$league"/to2/*.KVL "$out/league_packet/table"
printf '{"format":1,"league":"ORION","sender":2,"receiver":1,"kind":"scores","empires":[{"slot":1}]}' \
  > "$out/league_packet/short"

du -sh "$out"/* | sed "s|$top/||"
