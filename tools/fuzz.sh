#!/usr/bin/env bash
# tools/fuzz.sh SECONDS [TARGET...]: builds the libFuzzer targets of tests/fuzz in build-fuzz
# (clang with AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for SECONDS,
# starting from its seeds in tests/fuzz/corpus/NAME. Prints each target's last libFuzzer line
# (its coverage: cov, ft) and exits non-zero when any target found a crash, a leak, a hang or
# a broken rule. Targets are named without the fuzz_ prefix (default: all).
#
# At most KV_FUZZ_PARALLEL targets (default: the cores, at most 4) run at a time. What a run
# finds stays in build-fuzz/fuzz/: NAME.log, NAME-crash-* (the input that failed) and
# corpus-NAME/ (the inputs it added to the seeds; never checked in).
set -euo pipefail
seconds=${1:?usage: tools/fuzz.sh SECONDS [TARGET...]}
shift
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
jobs=$(nproc)
parallel=${KV_FUZZ_PARALLEL:-$((jobs < 4 ? jobs : 4))}
[ "$parallel" -gt 4 ] && parallel=4

"$top/tools/setup.sh" fuzz

CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DKV_FUZZ=ON -DKV_TESTS=OFF > /dev/null
cmake --build "$build" --target kv_fuzzers -j "$((jobs < 4 ? jobs : 4))"

if [ $# -eq 0 ]; then
  set -- $(cd "$top/tests/fuzz" && ls fuzz_*.cpp | sed -e 's/^fuzz_//' -e 's/\.cpp$//' |
    grep -vx support)
fi

out=$build/fuzz
mkdir -p "$out"
# The targets' game directories, on a memory file system where there is one.
scratch=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/kvfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_target() {
  local name=$1 corpus=$out/corpus-$1
  rm -rf "$corpus" "$out/$name"-crash-* "$out/$name"-leak-* "$out/$name"-timeout-* \
    "$out/$name"-oom-*
  mkdir -p "$corpus" "$scratch/$name"
  local status=0
  TMPDIR=$scratch/$name "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/$name-" \
    "$corpus" "$top/tests/fuzz/corpus/$name" > "$out/$name.log" 2>&1 || status=$?
  echo "$status" > "$out/$name.status"
}

for name in "$@"; do
  [ -x "$build/tests/fuzz/fuzz_$name" ] || { echo "fuzz.sh: no target $name" >&2; exit 2; }
  rm -f "$out/$name.status"
done
for name in "$@"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$name" &
done
wait

failed=0
for name in "$@"; do
  status=$(cat "$out/$name.status" 2> /dev/null || echo 1)
  last=$(grep -E '^#[0-9]+' "$out/$name.log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    printf '%-14s %s\n' "$name" "$last"
  else
    failed=1
    printf '%-14s FAILED (status %d): %s\n' "$name" "$status" "$last"
    grep -E 'BROKEN RULE|ERROR: |SUMMARY: |Test unit written' "$out/$name.log" |
      sed 's/^/    /' | head -n 8
  fi
done
exit "$failed"
