#!/usr/bin/env bash
# The whole product in one command: starts the product-API stand-in on loopback with the stand-in
# client package, runs the setup under Wine against it (in the person's X display when there is one,
# otherwise under Xvfb), walks through the install with xdotool and saves a screenshot of each page
# under build/demo/.
#
# It runs the shipped out/TovikSetup.exe, which talks only to the product's own host names: in a
# private network and mount namespace a hosts file leads them to 127.0.0.1, where the stand-in listens
# on port 443. Where no namespace can be made (not root), it runs the development program of the
# same build instead, pointed at the stand-in's loopback address, and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/i686"
out="$root/build/demo"
shipped="$root/out/TovikSetup.exe"
# The product's host names, as the build compiled them in.
hosts=($(sed -n 's%^TOVIK_\(API_PRIMARY\|API_SECONDARY\|WEB_HOST\):STRING=[a-z]*://\([^/:]*\).*%\2%p' "$build/CMakeCache.txt" | sort -u))
[ ${#hosts[@]} -gt 0 ] || { echo "demo: no product host names in $build/CMakeCache.txt" >&2; exit 1; }
package="$build/standin/tovik-client.zip"
for f in "$shipped" "$build/bin/TovikSetupDev.exe" "$package" "$build/bin/tovik_trust_ca.exe"; do
  [ -f "$f" ] || { echo "demo: $f is missing; run 'make demo'" >&2; exit 1; }
done

if [ -z "${TOVIK_DEMO_INSIDE:-}" ]; then
  if [ "$(id -u)" -eq 0 ] && unshare --net --mount true 2>/dev/null; then
    TOVIK_DEMO_INSIDE=1 exec unshare --net --mount bash "$0"
  fi
  echo "demo: no private network namespace here (needs root); running the development program TovikSetupDev.exe against the stand-in's loopback address instead of the shipped exe"
  mode=dev
else
  mount --make-rprivate /
  ip link set lo up
  mkdir -p "$out"
  printf '127.0.0.1 localhost\n::1 localhost\n127.0.0.1 %s\n' "${hosts[*]}" > "$out/hosts"
  mount --bind "$out/hosts" /etc/hosts
  mode=shipped
fi
mkdir -p "$out"
rm -f "$out"/*.png

if [ -n "${DISPLAY:-}" ]; then display=""; else display=xvfb; fi
standin="$out/api_standin"
stop_standin() { bash "$root/tools/api_standin/stop.sh" "$standin" >/dev/null 2>&1 || true; }
# Wine creates sockets in the wineserver's process: the server must start here, in the namespace, so
# one left running from an earlier demo is ended first.
WINEPREFIX="$root/build/demo-wineprefix" wineserver -k >/dev/null 2>&1 || true
source "$root/scripts/wine-session.sh" "$root/build/demo-wineprefix" $display
trap 'stop_standin; wine_session_cleanup' EXIT
# Wine links the profile's Desktop, Documents and other folders to the Unix home of whoever runs the
# demo: the demo's profile gets folders of its own, so that nothing lands in that home, and the setup,
# which writes its links only into plain folders, finds one. Nor does Wine turn the desktop link into
# a menu entry of the Unix desktop.
find "$WINEPREFIX/drive_c/users" -type l | while read -r link; do rm "$link" && mkdir "$link"; done
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1

rm -rf "$standin"
bash "$root/tools/api_standin/make-certs.sh" "$standin/certs" "${hosts[@]}"
if [ "$mode" = shipped ]; then
  bash "$root/tools/api_standin/start.sh" "$standin" --client-package "$package" --lifetime 600 \
    --port 443 --public-base "https://${hosts[0]}" --default-switches pkg=client
else
  bash "$root/tools/api_standin/start.sh" "$standin" --client-package "$package" --lifetime 600
fi
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$standin/standin.json")
wine "$build/bin/tovik_trust_ca.exe" "$(winepath -w "$standin/certs/ca.der")"
# A clean machine each time: no earlier install (in either registry view), no old cache.
for view in 32 64; do
  wine reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\岚鹊加速器' /f /reg:$view >/dev/null 2>&1 || true
done
install_dir="$WINEPREFIX/drive_c/Program Files (x86)/tovik"
rm -rf "$install_dir"

if [ "$mode" = shipped ]; then
  echo "demo: the shipped out/TovikSetup.exe against the stand-in as https://${hosts[0]} (DISPLAY=$DISPLAY)"
  wine "$shipped" </dev/null >"$out/wine.log" 2>&1 &
else
  echo "demo: TovikSetupDev.exe against https://127.0.0.1:$port/s/pkg=client (DISPLAY=$DISPLAY)"
  TOVIK_DEV_API_URL="https://127.0.0.1:$port/s/pkg=client" wine "$build/bin/TovikSetupDev.exe" </dev/null >"$out/wine.log" 2>&1 &
fi
setup_pid=$!

# xdotool can, rarely, block against Xvfb for minutes: every call is bounded.
xdo() { timeout 20 xdotool "$@"; }
wizard=""
for _ in $(seq 100); do
  for id in $(xdo search --name '安装向导-岚鹊加速器' 2>/dev/null); do
    [ "$(xdo getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')" = 800 ] && wizard=$id
  done
  [ -n "$wizard" ] && break
  sleep 0.2
done
[ -n "$wizard" ] || { echo "demo: the wizard window did not appear" >&2; exit 1; }

shot() {  # shot <window> <name>: the window as it is on screen, mouse out of the way
  xdo mousemove 0 0
  sleep "${3:-0.8}"
  eval "$(xdo getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$2.png"
  echo "demo: $out/$2.png"
}
click() {  # click <window> <x> <y> in client coordinates
  xdo mousemove --window "$1" "$2" "$3" click 1
  sleep 0.4
}

shot "$wizard" 0-start 1.5
click "$wizard" 329 344                 # agree to the terms
shot "$wizard" 0-start-agreed
click "$wizard" 728 394                 # custom install
shot "$wizard" 1-custom
click "$wizard" 728 394                 # back to the start page
click "$wizard" 400 296                 # install
shot "$wizard" 2-progress 3
for _ in $(seq 90); do
  [ -f "$install_dir/local.cfg" ] && grep -qa 'lang' "$install_dir/local.cfg" 2>/dev/null && break
  sleep 1
done
sleep 2
shot "$wizard" 3-finished
click "$wizard" 400 324                 # 立即体验: starts the installed client and ends the setup
client=""
for _ in $(seq 50); do
  client=$(xdo search --name '^岚鹊加速器$' 2>/dev/null | head -1 || true)
  [ -n "$client" ] && break
  sleep 0.2
done
[ -n "$client" ] && shot "$client" 4-client
# The setup ends itself after starting the client; a bounded wait, then it is ended with the session.
for _ in $(seq 100); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.2; done
echo "demo: installed into $install_dir:"
ls "$install_dir" || true
