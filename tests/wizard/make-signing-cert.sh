#!/usr/bin/env bash
# A throwaway code-signing certificate from the test CA that tools/api_standin/make-certs.sh made in
# the folder: codesign.pem and codesign.key (PEM, the key unencrypted), and codesign.p12 holding both
# under the password in codesign.password. Kept when already there.
# usage: make-signing-cert.sh <folder holding ca.pem and ca.key>
set -euo pipefail
cd "$1"
[ -f codesign.pem ] && [ -f codesign.p12 ] && [ codesign.pem -nt ca.pem ] && exit 0
openssl req -newkey rsa:2048 -nodes -keyout codesign.key -out codesign.csr -subj "/CN=Tovik Test Code Signing" 2>/dev/null
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\nbasicConstraints=CA:FALSE\n' > codesign.ext
openssl x509 -req -in codesign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out codesign.pem -days 3650 \
  -extfile codesign.ext 2>/dev/null
printf 'test signing 岚鹊' > codesign.password
openssl pkcs12 -export -in codesign.pem -inkey codesign.key -out codesign.p12 -passout file:codesign.password
