#!/usr/bin/env bash
# Start-up benchmark: from starting the process to its window being visible, for the shipped
# out/TovikSetup.exe (start-up, skin, the wizard's first layout and paint) against a minimal Win32
# window program of the same build, both under Wine in the same run; the median of five starts
# each. Each program is started and ended by tovik_bench_time_to_window through its own process
# handle. Also measures how long the start-up's system programs (the hidden command interpreters
# that stop the service and end the product's processes) take to start and end.
# Also the shipped program's time at 150 % display scale (Wine's "LogPixels" 144, set in the prefix
# only for those starts and restored after, also when the run is cut short).
# Prints "BENCH startup ratio=<ours/minimal> ms=<ours> minimal_ms=<peer> system_programs_ms=<n>
# ms_150=<ours at 150 %>", then "BENCH startup_split ..." with the program's own account of its time to
# the first page (its "startup:" log line; medians of three more starts, each left running for a moment
# after its window shows so that it can draw and write the line): loader_ms (the loader and the
# imports), libraries_ms, system_programs_ms, skin_window_ms, layout_paint_ms, total_ms.
set -euo pipefail
bin=$TOVIK_BUILD_DIR/bin
arch=$(basename "$TOVIK_BUILD_DIR")
runs=5
shipped=$TOVIK_SOURCE_DIR/out/TovikSetup.exe
# The shipped program is the i686 one; another build measures its own TovikSetup.exe.
[ "$arch" = i686 ] || shipped=$bin/TovikSetup.exe
winpath() { echo "Z:${1//\//\\}"; }

# Milliseconds until the program's window with the given title shows, or -1; the program is ended
# after it has been left running for the optional linger ms. Bounded twice: the helper gives up after
# 60 s, and the helper itself is ended after 90 s. The answer goes through a file, not a pipe: a program the measured one started (a system program
# it had just asked for when it was ended) may keep its inherited output open for long.
time_to_window() {
  local line out
  out=$(mktemp)
  timeout 90 wine "$bin/tovik_bench_time_to_window.exe" "$(winpath "$1")" "$2" 60000 "${3:-0}" </dev/null >"$out" 2>/dev/null || true
  line=$(tr -d '\r' <"$out")
  rm -f "$out"
  case "$line" in
    ms=*) echo "${line#ms=}" ;;
    *) echo -1 ;;
  esac
}
# The wizard is left running this long after its window shows: it asks the product to end once its
# first page is drawn, and those system programs should finish before it is ended and started again.
linger=1500
median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

ours=$(for _ in $(seq $runs); do time_to_window "$shipped" '安装向导-岚鹊加速器' $linger; done | median)
peer=$(for _ in $(seq $runs); do time_to_window "$bin/tovik_bench_minimal_window.exe" minimal; done | median)
desktop='HKCU\Control Panel\Desktop'
restore_scale() { wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true; }
trap restore_scale EXIT
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
ours150=$(for _ in $(seq $runs); do time_to_window "$shipped" '安装向导-岚鹊加速器' $linger; done | median)
restore_scale
line=$(timeout 200 wine "$bin/tovik_bench_startup_programs.exe" $runs </dev/null 2>/dev/null | tr -d '\r' || true)
system=${line#ms=}
# The program's own split, from the log it writes in the temporary folder of this prefix.
log="$WINEPREFIX/drive_c/users/$(id -un)/Temp/tovikSetup/TovikSetup.log"
rm -f "$log"
for _ in 1 2 3; do
  timeout 90 wine "$bin/tovik_bench_time_to_window.exe" "$(winpath "$shipped")" '安装向导-岚鹊加速器' 60000 1500 \
    </dev/null >/dev/null 2>&1 || true
done
split=$(python3 - "$log" <<'PY'
import re, statistics, sys
try:
    text = open(sys.argv[1], "rb").read().decode("utf-16", "replace")
except OSError:
    text = ""
keys = ["total_ms", "loader_ms", "libraries_ms", "system_programs_ms", "skin_window_ms", "layout_paint_ms"]
pattern = (r"startup: (\d+) ms to the first page \(loader (\d+), libraries (\d+), system programs (\d+), "
           r"skin and window (\d+), layout and paint (\d+)\)")
runs = [list(map(int, m)) for m in re.findall(pattern, text)]
if runs:
    print(" ".join(f"{k}={int(statistics.median(r[i] for r in runs))}" for i, k in enumerate(keys)) + f" runs={len(runs)}")
else:
    print("runs=0")
PY
)
[ "$ours" -ge 0 ] && [ "$peer" -ge 0 ] || { echo "bench startup ($arch): a window did not show (ours=$ours minimal=$peer)" >&2; exit 1; }
echo "BENCH startup arch=$arch ratio=$(python3 -c "print(round($ours / max($peer, 1), 3))") ms=$ours minimal_ms=$peer system_programs_ms=${system:--1} ms_150=$ours150"
echo "BENCH startup_split arch=$arch $split"
