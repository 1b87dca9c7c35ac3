#!/usr/bin/env bash
# Runs every test of one or more test builds under Wine. Each ctest entry runs in a sandbox of its
# own (scripts/test-sandbox.sh: a copy of the build's ready prefix, its own wineserver and Xvfb
# display), so entries run side by side, and the builds run at the same time: the tests spend most
# of their time waiting on Wine, not computing. Every build is run even when another fails; the exit
# code is non-zero when any failed. Then the ten slowest test cases of the run, from the GoogleTest
# reports, so that the next slow test is seen.
# usage: run-tests.sh <test build folder>... [-- ctest arguments...]
# TOVIK_TEST_JOBS sets how many entries of each build run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do builds+=("$(cd "$1" && pwd)"); shift; done
[ $# -gt 0 ] && shift
jobs=${TOVIK_TEST_JOBS:-4}

# The ready prefixes first, one after the other: booting a prefix is the one step here that computes.
# The reports of an earlier run (of entries that may since have been renamed) go.
for build in "${builds[@]}"; do
  bash "$here/wine-template.sh" "$build" >/dev/null
  rm -rf "$build/test-reports"
done

run_build() {
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
}

status=0
if [ ${#builds[@]} -eq 1 ]; then
  echo "run-tests: $(basename "${builds[0]}") build, ${builds[0]}"
  run_build "${builds[0]}" "$@" || { status=1; echo "run-tests: FAILED in the $(basename "${builds[0]}") build"; }
else
  pids=()
  for build in "${builds[@]}"; do
    echo "run-tests: $(basename "$build") build started, $build (its output follows when it ends)"
    run_build "$build" "$@" >"$build/run-tests.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!builds[@]}"; do
    build=${builds[$i]}
    result=0
    wait "${pids[$i]}" || result=$?
    echo "run-tests: $(basename "$build") build, $build"
    cat "$build/run-tests.log"
    [ "$result" -eq 0 ] || { status=1; echo "run-tests: FAILED in the $(basename "$build") build"; }
  done
fi
python3 "$here/slowest-tests.py" "${builds[@]}" || true
exit $status
