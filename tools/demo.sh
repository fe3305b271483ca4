#!/bin/sh
# Builds a fresh demo game in build-run/demo and runs one night of KVMAINT on it.
# Run from the top of the repository after building into build-run.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD:-$top/build-run}
demo=$build/demo
rm -rf "$demo"
"$build/make_demo" "$demo"
cd "$demo"
exec "$build/KVMAINT"
