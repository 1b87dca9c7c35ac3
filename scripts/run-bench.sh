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
    found=0 failed=0
    printed=$(mktemp)
    for script in "$root"/bench/*/run.sh; do
      [ -f "$script" ] || continue
      found=1
      # One benchmark that fails must not keep the others from running; each must print its line.
      if ! bash "$script" | tee "$printed"; then
        echo "run-bench: $script failed in $(basename "$build")" >&2
        failed=1
      elif ! grep -q '^BENCH ' "$printed"; then
        echo "run-bench: $script printed no BENCH line in $(basename "$build")" >&2
        failed=1
      fi
    done
    rm -f "$printed"
    [ $found -eq 1 ] || echo "run-bench: no benchmarks yet"
    exit $failed
  ) || status=1
done
exit $status
