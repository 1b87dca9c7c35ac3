#!/usr/bin/env bash
# Runs one test entry in a Wine world of its own: a copy of the build's ready prefix (so its registry,
# temporary folder, install folders and uninstall entry are its own), its own wineserver and its own
# Xvfb display. Entries in sandboxes can run side by side; nothing they change is seen by another.
# The copy starts from the same ready prefix every time, so no entry sees what an earlier run left.
# usage: test-sandbox.sh <test build folder> <entry name> [--screen WxHxD] [--logpixels N] -- <command> [args...]
# A command ending in .exe runs under Wine; any other (a script) runs as it is, with WINEPREFIX and
# DISPLAY set for it. The sandbox's prefix is removed when the command passes and kept otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
name=$2
shift 2
screen=1280x1024x24
logpixels=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --logpixels) logpixels=$2; shift 2 ;;
    *) echo "test-sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 1 ] || { echo "test-sandbox: no command after --" >&2; exit 2; }
shift

prefix="$build/sandboxes/$name"
# A server left running by an interrupted run of this entry would keep the old files open.
if [ -e "$prefix" ]; then WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; fi
bash "$here/wine-template.sh" --copy "$build" "$prefix"

export TOVIK_XVFB_SCREEN=$screen
source "$here/wine-session.sh" "$prefix" xvfb
if [ -n "$logpixels" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f >/dev/null 2>&1
fi

# GoogleTest writes one report for each test program run here (a script may run several); the run's
# summary of its slowest cases reads them.
reports="$build/test-reports/$name"
rm -rf "$reports"
export GTEST_OUTPUT="xml:Z:$reports/"

status=0
case $1 in
  *.exe) wine "$@" || status=$? ;;
  *) "$@" || status=$? ;;
esac
wine_session_cleanup
trap - EXIT
# Kept when it failed, for a look at what the entry left behind.
if [ "$status" -eq 0 ]; then rm -rf "$prefix"; fi
exit $status
