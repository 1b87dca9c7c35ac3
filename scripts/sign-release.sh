#!/usr/bin/env bash
# Signs the shipped program in place with an Authenticode signature (SHA-256) through Debian's
# osslsigncode, when a code-signing certificate is given; without one it says so in one line and
# leaves the program unsigned. Windows shows the signer in its elevation prompt and SmartScreen weighs
# it; an unsigned installer that asks for administrator rights is what antivirus heuristics flag first.
# The certificate, from the environment (`make release` passes its variables of these names on):
#   SIGN_PKCS12=<.p12/.pfx file> with SIGN_PASSWORD=<its password> (unset or empty when it has none), or
#   SIGN_CERT=<certificate chain, PEM> and SIGN_KEY=<private key, PEM> (SIGN_PASSWORD for an encrypted key)
#   SIGN_TIMESTAMP_URL=<RFC 3161 time-stamp server>, optional: a time-stamped signature stays valid after
#   the certificate expires
# The password goes to osslsigncode in a file only this user can read, never on a command line that
# other users' process lists show.
# usage: sign-release.sh <exe> [<product web site>]
set -euo pipefail
exe=$1
site=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${SIGN_PKCS12:-}" ]; then
  credentials=(-pkcs12 "$SIGN_PKCS12")
elif [ -n "${SIGN_CERT:-}" ] || [ -n "${SIGN_KEY:-}" ]; then
  [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ] ||
    { echo "sign-release: SIGN_CERT and SIGN_KEY go together (a PEM certificate chain and its key)" >&2; exit 1; }
  credentials=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
else
  echo "sign-release: no signing certificate given (SIGN_PKCS12, or SIGN_CERT and SIGN_KEY); $exe ships unsigned"
  exit 0
fi
command -v osslsigncode >/dev/null ||
  { echo "sign-release: osslsigncode is missing; run scripts/install-packages.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(-h sha256)
if [ -n "${SIGN_PASSWORD:-}" ]; then
  (umask 077 && printf '%s' "$SIGN_PASSWORD" > "$work/password")
  options+=(-readpass "$work/password")
fi
# The description Windows' elevation prompt shows as the program's name: the version resource's.
description=$(sed -n 's/^#define TOVIK_SETUP_DESCRIPTION "\(.*\)"$/\1/p' "$root/setup/ProductIdentity.h")
[ -n "$description" ] && options+=(-n "$description")
[ -n "$site" ] && options+=(-i "$site")
[ -n "${SIGN_TIMESTAMP_URL:-}" ] && options+=(-ts "$SIGN_TIMESTAMP_URL")

# A signature already there is replaced, not nested.
if ! osslsigncode sign "${credentials[@]}" "${options[@]}" -in "$exe" -out "$work/signed.exe" >"$work/log" 2>&1; then
  echo "sign-release: signing $exe failed:" >&2
  cat "$work/log" >&2
  exit 1
fi
chmod --reference="$exe" "$work/signed.exe"
mv "$work/signed.exe" "$exe"
echo "sign-release: $exe signed (Authenticode, SHA-256${SIGN_TIMESTAMP_URL:+, time-stamped})"
