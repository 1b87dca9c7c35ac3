#!/usr/bin/env bash
# Creates the Wine prefix the tests and the demo run in, once: quiet, without the Mono and Gecko
# installers, able to run 32-bit programs (the shipped setup is one), and with the skin's Chinese UI
# font mapped to the installed CJK font.
# usage: wine-prefix.sh <prefix folder>
set -euo pipefail
prefix=$1
# What the ready-stamp says about how the prefix was made. A prefix made before Wine's 32-bit loader
# was installed cannot run 32-bit programs ("could not load kernel32.dll"), so one without this stamp
# is made again. It also names Wine's own setup file: after an upgrade Wine would update the prefix at
# the first start of every copy of it (seconds each), so the prefix is made anew once instead.
wine_inf=/usr/share/wine/wine.inf
stamp_text="tovik-prefix 3: wow64, wine.inf $(stat -c %Y "$wine_inf" 2>/dev/null || echo missing)"
stamp="$prefix/.tovik-ready"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ] && exit 0
[ -x /usr/lib/wine/wine ] || { echo "wine-prefix: Wine's 32-bit loader is missing; run scripts/install-packages.sh" >&2; exit 1; }
if [ -e "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || true
[ -d "$prefix/drive_c/windows/syswow64" ] || { echo "wine-prefix: $prefix was made without 32-bit support" >&2; exit 1; }
for name in "Microsoft YaHei" "微软雅黑"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
# No crash dialogs waiting for a click that never comes in a test run.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
echo "$stamp_text" > "$stamp"
