#!/usr/bin/env bash
# Runs every test of one or more test builds under Wine, one build after the other, each with an
# Xvfb display of its own for the windows and one wineserver kept alive for its run (a program then
# starts in a fraction of a second). Every build is run even when an earlier one failed; the exit
# code is non-zero when any failed.
# usage: run-tests.sh <test build folder>... [-- ctest arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do builds+=("$(cd "$1" && pwd)"); shift; done
[ $# -gt 0 ] && shift
status=0
for build in "${builds[@]}"; do
  echo "run-tests: $(basename "$build") build, $build"
  (
    source "$here/wine-session.sh" "$build/wineprefix" xvfb
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
  ) || { status=1; echo "run-tests: FAILED in the $(basename "$build") build"; }
done
exit $status
