#!/usr/bin/env bash
# The release's signing step (scripts/sign-release.sh) on a copy of the setup program, with a
# throwaway code-signing certificate from the test CA: signed through a PEM pair and through a
# password-protected PKCS#12 file, each signature checks out against that CA with osslsigncode, and
# no longer once one byte of the program has changed after signing, or against a CA that did not
# issue it. Without a certificate the copy stays as it was, with one line saying so; a wrong password
# fails the step and leaves the copy alone. Taking the signature off gives back the unsigned bytes,
# which is how a signed release is compared with a reproducible build.
# usage: check-signature.sh <setup program> <state folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
state=$2
rm -rf "$state"
mkdir -p "$state"
certs="$state/certs"
bash "$root/tools/api_standin/make-certs.sh" "$certs" >/dev/null
bash "$root/tests/wizard/make-signing-cert.sh" "$certs"
unset SIGN_PKCS12 SIGN_PASSWORD SIGN_CERT SIGN_KEY SIGN_TIMESTAMP_URL
status=0
fail() { echo "release_signature: $*" >&2; status=1; }
sign() { bash "$root/scripts/sign-release.sh" "$@"; }
verify() { osslsigncode verify -CAfile "$1" -in "$2" >"$state/verify.log" 2>&1; }

copy="$state/TovikSetup.exe"
cp "$exe" "$copy"
said=$(sign "$copy")
[ "$(wc -l <<<"$said")" -eq 1 ] && [[ $said == *"ships unsigned"* ]] || fail "unsigned release said: $said"
cmp -s "$exe" "$copy" || fail "the unsigned release was changed"

for way in pem pkcs12; do
  cp "$exe" "$copy"
  case $way in
    pem) SIGN_CERT="$certs/codesign.pem" SIGN_KEY="$certs/codesign.key" sign "$copy" https://www.tovik.net/ ;;
    pkcs12) SIGN_PKCS12="$certs/codesign.p12" SIGN_PASSWORD=$(cat "$certs/codesign.password") sign "$copy" ;;
  esac
  if ! verify "$certs/ca.pem" "$copy"; then
    fail "$way: the signed copy does not verify against the test CA"
    cat "$state/verify.log" >&2
  fi
  grep -q "^Message digest algorithm *: SHA256" "$state/verify.log" || fail "$way: not a SHA-256 signature"
  grep -q "Text description: 岚鹊加速器安装程序" "$state/verify.log" || fail "$way: no description for the elevation prompt"
  verify "$certs/rogueca.pem" "$copy" && fail "$way: the signature verifies against a CA that did not issue it"
  rm -f "$state/unsigned.exe"
  osslsigncode remove-signature -in "$copy" -out "$state/unsigned.exe" >/dev/null
  cmp -s "$exe" "$state/unsigned.exe" || fail "$way: without its signature the copy is not the unsigned program"
  # One byte of the code section's first page, well away from the headers and the signature.
  cp "$copy" "$state/changed.exe"
  python3 - "$state/changed.exe" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[0x1000] ^= 0x01
open(path, "wb").write(bytes(data))
PY
  verify "$certs/ca.pem" "$state/changed.exe" && fail "$way: a copy changed after signing still verifies"
done

cp "$exe" "$copy"
if SIGN_PKCS12="$certs/codesign.p12" SIGN_PASSWORD=wrong sign "$copy" 2>/dev/null; then
  fail "signing with a wrong password succeeded"
fi
cmp -s "$exe" "$copy" || fail "a failed signing changed the program"
[ $status -eq 0 ] && echo "release_signature: signed, verified and refused as expected"
exit $status
