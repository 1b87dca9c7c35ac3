#!/usr/bin/env bash
# Runs every benchmark script bench/*/run.sh against built test trees, one build after the other (the
# shipped i686 build first). Each prints lines of the form "BENCH <name> <key>=<number> ...", where
# ratio= is our time divided by the named peer's time measured in the same run.
# usage: run-bench.sh <build folder>...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for dir in "$@"; do
  build=$(cd "$dir" && pwd)
  (
    source "$root/scripts/wine-session.sh" "$build/wineprefix" xvfb
    export TOVIK_BUILD_DIR=$build TOVIK_SOURCE_DIR=$root
    found=0
    for script in "$root"/bench/*/run.sh; do
      [ -f "$script" ] || continue
      found=1
      bash "$script" || { echo "run-bench: $script failed in $(basename "$build")" >&2; exit 1; }
    done
    [ $found -eq 1 ] || echo "run-bench: no benchmarks yet"
  ) || status=1
done
exit $status
