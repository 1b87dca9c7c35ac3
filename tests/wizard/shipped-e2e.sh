#!/usr/bin/env bash
# End to end through the exact shipped bytes, signed as a release is: out/TovikSetup.exe has no
# development switch, so it can only talk to the product's own host names. In a private network and
# mount namespace those names lead to 127.0.0.1 (a hosts file bind-mounted over /etc/hosts), where
# the product-API stand-in listens on port 443 with a certificate for them from a CA the Wine prefix
# trusts. The wizard test program then drives a whole install and a refused package request, and the
# whole install once more from a folder holding planted libraries (below).
# Wine creates sockets in the wineserver's process, so the programs need a wineserver of their own
# inside the namespace: they run in a prefix of their own (<build>/shipped-wineprefix, a fresh copy of
# the build's ready prefix), whose server starts there, on an Xvfb display started there too.
# Exit 77 (skipped, with the reason) where no namespace can be made; never passes without running.
# usage: shipped-e2e.sh <test build folder> <shipped exe> <objdump> <product host name>...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
exe=$2
objdump=$3
shift 3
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
  TOVIK_SHIPPED_INSIDE=1 exec unshare --net --mount bash "$0" "$build" "$exe" "$objdump" "${hosts[@]}"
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
bash "$root/scripts/wine-template.sh" --copy "$build" "$WINEPREFIX"
# The test program's reports, for the run's list of slowest cases.
rm -rf "$build/test-reports/shipped_e2e"
export GTEST_OUTPUT="xml:Z:$build/test-reports/shipped_e2e/"
stop_standin() { bash "$root/tools/api_standin/stop.sh" "$state/standin" >/dev/null 2>&1 || true; }
source "$root/scripts/wine-session.sh" "$WINEPREFIX" xvfb
trap 'stop_standin; wine_session_cleanup' EXIT

bash "$root/tools/api_standin/make-certs.sh" "$state/standin/certs" "${hosts[@]}"
# Everything below runs the program as a release ships it: signed, by the release's own signing step,
# here with a throwaway code-signing certificate from the test CA. The signature must check out and
# change nothing else: the start-up, the install and the planted libraries' run go through this copy.
# (Wine checks no signature when it starts a program; what it shows is that the appended signature
# leaves the program's own start-up and resources alone.)
bash "$root/tests/wizard/make-signing-cert.sh" "$state/standin/certs"
mkdir -p "$state/signed"
cp "$exe" "$state/signed/TovikSetup.exe"
exe="$state/signed/TovikSetup.exe"
SIGN_CERT="$state/standin/certs/codesign.pem" SIGN_KEY="$state/standin/certs/codesign.key" \
  bash "$root/scripts/sign-release.sh" "$exe"
if ! osslsigncode verify -CAfile "$state/standin/certs/ca.pem" -in "$exe" >"$state/verify.log" 2>&1; then
  cat "$state/verify.log" >&2
  echo "shipped_e2e: the signed copy does not verify against the test CA" >&2
  exit 1
fi
run_wine() { "$root/scripts/wine-run.sh" "$WINEPREFIX" "$@"; }
run_wine "$build/bin/tovik_trust_ca.exe" "$(winepath -w "$state/standin/certs/ca.der")"

status=0
# run_case <default switches of the stand-in> <test name> [<program> [<extra WINEDLLOVERRIDES>]]
run_case() {
  local program=${3:-$exe} overrides="mscoree,mshtml="
  [ -n "${4:-}" ] && overrides="$4;$overrides"
  stop_standin
  bash "$root/tools/api_standin/start.sh" "$state/standin" --port 443 --public-base "https://${hosts[0]}" \
    --default-switches "$1" --client-package "$build/standin/tovik-client.zip" --lifetime 600
  local log="$state/$2.log" filter=$2
  # A bare name is a case of the shipped install's own fixture.
  [[ $filter == *.* ]] || filter="ShippedEndToEndTest.$filter"
  # wine-run.sh sets the overrides itself; the setup inherits the test program's, the extra ones
  # included. The output goes to a file, not a pipe: a Windows process started along the way (Wine
  # starts its desktop, explorer.exe, for the first program that needs one) keeps what it inherited
  # open, and a reader of a pipe would wait for it to end.
  TOVIK_SHIPPED_EXE=$(winepath -w "$program") WINEDEBUG=-all WINEDLLOVERRIDES="$overrides" \
    wine "$build/bin/tovik_wizard_tests.exe" --gtest_filter="$filter" --gtest_color=no >"$log" 2>&1 </dev/null || true
  cat "$log"
  # It counts only when it ran and passed; a skipped or missing case fails this test.
  if ! grep -q '^\[  PASSED  \] 1 test\.' "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
    echo "shipped_e2e: $2 did not pass" >&2
    status=1
  fi
}
run_case pkg=client InstallsThroughTheProductHostNames
run_case reply=refuse ShowsTheRefusedRequest
run_case pkg=client ShippedUnattendedTest.SilentInstallWithSwitches

# Library planting. A browser saves the setup into a folder that any program of the user can write
# to, Windows looks for a library named without a path in the program's folder first, and the setup
# runs as administrator. So: a copy of the shipped exe in a folder that also holds a library which
# leaves a marker file when loaded (tests/support/programs/PlantedLibrary.cpp), under the name of
# every library the setup imports or loads that is not a KnownDLL and of libraries that Windows' own
# libraries load by name on its behalf. A whole install from there must load none of them.
# Where Wine is not Windows:
# - It has no KnownDLLs section, and it prefers its own built-in library to a copy beside the
#   program unless told otherwise; WINEDLLOVERRIDES "<names>=n,b" makes it prefer the copy, as
#   Windows does for any library outside KnownDLLs.
# - Its own libraries load more, and earlier, than Windows' do: its user32 imports version.dll and
#   loads uxtheme.dll by name while it initialises, before a single instruction of the program runs.
#   A program that only imports what the setup imports (tovik_imports_like_setup.exe) shows which
#   planted copies that brings in; those cannot be tested here and are taken away, one round after
#   the other (a planted copy can end that program early: Wine's user32 calls into version.dll, and
#   the copy has none of its functions). That the setup itself asks the system folder for such a
#   library is what the unit tests of core/SystemLibraries show. Only a program whose import table
#   covers the setup's may excuse anything.
planted_names=(version iphlpapi crypt32 bcrypt gdiplus secur32 msimg32 msftedit riched20 uxtheme dwmapi)
# Whatever the import table names outside the allowed libraries is planted too (the import check
# fails on it as well).
while read -r name; do
  planted_names+=("$name")
done < <(bash "$root/tests/wizard/check-imports.sh" --list-disallowed "$objdump" "$exe")
planted="$state/planted"
mkdir -p "$planted"
cp "$exe" "$planted/TovikSetup.exe"
cp "$build/bin/tovik_load_by_name.exe" "$build/bin/tovik_imports_like_setup.exe" "$planted/"
for name in "${planted_names[@]}"; do cp "$build/bin/tovik_planted.dll" "$planted/$name.dll"; done
overrides_for() { echo "$(IFS=,; echo "$*")=n,b"; }
# run_planted <library names to prefer beside the program> <program> [arguments...]
run_planted() {
  local overrides
  overrides=$(overrides_for $1)
  shift
  (cd "$planted" && WINEDEBUG=-all WINEDLLOVERRIDES="$overrides;mscoree,mshtml=" wine "$@") || true
}
shopt -s nullglob
loaded_names() { for marker in "$planted"/*.loaded; do basename "$marker" .loaded; done; }
describe_marker() { echo "$1 by $(iconv -f UTF-16LE -t UTF-8 "$planted/$1.loaded")"; }
dll_names() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: *//p' | tr 'A-Z' 'a-z' | sort -u; }

uncovered=$(comm -23 <(dll_names "$exe") <(dll_names "$planted/tovik_imports_like_setup.exe"))
if [ -n "$uncovered" ]; then
  echo "shipped_e2e: tovik_imports_like_setup.exe lacks the setup's imports:" $uncovered >&2
  status=1
fi
tested_names=("${planted_names[@]}")
while :; do
  run_planted "${tested_names[*]}" "$planted/tovik_imports_like_setup.exe"
  remaining=()
  for name in "${tested_names[@]}"; do
    if [ -f "$planted/$name.dll.loaded" ]; then
      echo "shipped_e2e: not testable under Wine, loaded by a program with the setup's imports and no code:" \
           "$(describe_marker "$name.dll")"
      rm -f "$planted/$name.dll" "$planted/$name.dll.loaded"
    else
      remaining+=("$name")
    fi
  done
  [ ${#remaining[@]} -lt ${#tested_names[@]} ] || break
  tested_names=("${remaining[@]}")
done

run_case pkg=client InstallsThroughTheProductHostNames "$planted/TovikSetup.exe" "$(overrides_for "${tested_names[@]}")"
for name in $(loaded_names); do
  echo "shipped_e2e: the planted $(describe_marker "$name")" >&2
  status=1
done
rm -f "$planted"/*.loaded

# The control: from the same folder, under the same overrides, a program that loads each name bare
# does load every planted copy. Without it the checks above could pass because Wine ignored them.
run_planted "${tested_names[*]}" "$planted/tovik_load_by_name.exe" "${tested_names[@]/%/.dll}"
for name in "${tested_names[@]}"; do
  if [ ! -f "$planted/$name.dll.loaded" ]; then
    echo "shipped_e2e: control: a load by bare name did not pick up the planted $name.dll," \
         "so its check proves nothing" >&2
    status=1
  fi
done
exit $status
