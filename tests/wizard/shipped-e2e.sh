#!/usr/bin/env bash
# End to end through the exact shipped bytes: out/TovikSetup.exe has no development switch, so it
# can only talk to the product's own host names. In a private network and mount namespace those
# names lead to 127.0.0.1 (a hosts file bind-mounted over /etc/hosts), where the product-API
# stand-in listens on port 443 with a certificate for them from a CA the Wine prefix trusts. The
# wizard test program then drives a whole install and a refused package request.
# Wine creates sockets in the wineserver's process, so the programs need a wineserver of their own
# inside the namespace: they run in a prefix of their own (<build>/shipped-wineprefix), whose server
# starts there. The X display (DISPLAY) is the test harness's.
# Exit 77 (skipped, with the reason) where no namespace can be made; never passes without running.
# usage: shipped-e2e.sh <test build folder> <shipped exe> <product host name>...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
exe=$2
shift 2
hosts=("$@")

if [ -z "${TOVIK_SHIPPED_INSIDE:-}" ]; then
  [ -f "$exe" ] || { echo "shipped_e2e: $exe is missing; run 'make release'" >&2; exit 1; }
  if python3 -c 'import sys; sys.exit(0 if "TOVIK_DEV_API_URL".encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' "$exe"; then
    echo "shipped_e2e: $exe honours TOVIK_DEV_API_URL; it is not the shipped program" >&2
    exit 1
  fi
  [ "$(id -u)" -eq 0 ] || { echo "shipped_e2e skipped: not root, so no private network and mount namespace"; exit 77; }
  unshare --net --mount true 2>/dev/null ||
    { echo "shipped_e2e skipped: 'unshare --net --mount' is not allowed on this machine"; exit 77; }
  TOVIK_SHIPPED_INSIDE=1 exec unshare --net --mount bash "$0" "$build" "$exe" "${hosts[@]}"
fi

# Inside the namespaces: nothing mounted here is seen outside.
mount --make-rprivate /
ip link set lo up
state="$build/shipped_e2e"
rm -rf "$state"
mkdir -p "$state"
printf '127.0.0.1 localhost\n::1 localhost\n127.0.0.1 %s\n' "${hosts[*]}" > "$state/hosts"
mount --bind "$state/hosts" /etc/hosts
getent hosts "${hosts[0]}" | grep -q '^127\.0\.0\.1' || { echo "shipped_e2e: the hosts file is not honoured" >&2; exit 1; }

# A wineserver left from an earlier run would still sit in the outer network namespace.
export WINEPREFIX="$build/shipped-wineprefix"
wineserver -k >/dev/null 2>&1 || true
stop_standin() { bash "$root/tools/api_standin/stop.sh" "$state/standin" >/dev/null 2>&1 || true; }
source "$root/scripts/wine-session.sh" "$WINEPREFIX"
trap 'stop_standin; wine_session_cleanup' EXIT

bash "$root/tools/api_standin/make-certs.sh" "$state/standin/certs" "${hosts[@]}"
run_wine() { "$root/scripts/wine-run.sh" "$WINEPREFIX" "$@"; }
run_wine "$build/bin/tovik_trust_ca.exe" "$(winepath -w "$state/standin/certs/ca.der")"

status=0
# run_case <default switches of the stand-in> <test name>
run_case() {
  stop_standin
  bash "$root/tools/api_standin/start.sh" "$state/standin" --port 443 --public-base "https://${hosts[0]}" \
    --default-switches "$1" --client-package "$build/standin/tovik-client.zip" --lifetime 600
  local log="$state/$2.log"
  TOVIK_SHIPPED_EXE=$(winepath -w "$exe") run_wine "$build/bin/tovik_wizard_tests.exe" \
    --gtest_filter="ShippedEndToEndTest.$2" --gtest_color=no 2>&1 | tee "$log" || true
  # It counts only when it ran and passed; a skipped or missing case fails this test.
  if ! grep -q '^\[  PASSED  \] 1 test\.' "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
    echo "shipped_e2e: $2 did not pass" >&2
    status=1
  fi
}
run_case pkg=client InstallsThroughTheProductHostNames
run_case reply=refuse ShowsTheRefusedRequest
exit $status
