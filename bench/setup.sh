# Sourced by the bench scripts: the stress game's sizes (environment: QUEUE, PICK8, JACKPOT,
# LOTTO, TAPS, TAP_BYTES), what they need installed (tools/setup.sh bench), and the release
# binaries built in $build (KV_BENCH_BUILD, else build-bench at the top of the repository).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KV_BENCH_BUILD:-$top/build-bench}
QUEUE=${QUEUE:-100000}
PICK8=${PICK8:-100000}
JACKPOT=${JACKPOT:-10000}
LOTTO=${LOTTO:-60}
TAPS=${TAPS:-8}
TAP_BYTES=${TAP_BYTES:-4194304}

"$top/tools/setup.sh" bench

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
