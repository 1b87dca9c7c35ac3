#!/usr/bin/env bash
# The wizard at 100, 125, 150 and 200 % display scale (Wine's "LogPixels" 96, 120, 144, 192).
# Wine reads the scale when a program starts, and a test prefix is shared by every test of the run,
# so these run in a prefix of their own (<build>/scaled-wineprefix) with its own wineserver, and
# on a display of their own large enough for the 200 % window (1600 x 1100). For each scale the
# wizard test program runs its scaled cases (TOVIK_TEST_DPI names the scale); at 150 % also a whole
# install end to end and the refused request. Screenshots go to <build>/screenshots-scaled.
# usage: scaled-run.sh <test build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
export TOVIK_XVFB_SCREEN=2560x1600x24
source "$root/scripts/wine-session.sh" "$build/scaled-wineprefix" xvfb
# Screenshots apart from the ordinary run's, which may be writing the same names at the same time.
export TOVIK_SOURCE_DIR=$root TOVIK_BINARY_DIR=$build TOVIK_SCREENSHOT_DIR=$build/screenshots-scaled

status=0
for dpi in 96 120 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  filter='ScaledWizardTest.*:MessageBoxTest.AtTheDisplayScale*'
  if [ "$dpi" = 144 ]; then filter="$filter:EndToEndTest.CustomInstallFromStartPageToTheStartedClient:EndToEndTest.Refused*"; fi
  echo "scaled-run: $dpi DPI"
  TOVIK_TEST_DPI=$dpi wine "$build/bin/tovik_wizard_tests.exe" --gtest_color=no --gtest_filter="$filter" || status=1
done
exit $status
