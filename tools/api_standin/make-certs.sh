#!/usr/bin/env bash
# Makes the stand-in's certificates: a test CA (the test harness trusts it), a server certificate
# from it for 127.0.0.1 (as an IP address and, for Wine's name check, which reads only DNS names, as a
# DNS name) and any further host names given, and a "rogue" CA and server certificate that nothing
# trusts.
# Certificates already in the folder are kept when they name every host asked for.
# usage: make-certs.sh <folder> [host name...]
set -euo pipefail
dir=$1
shift
names=""
for name in "$@"; do names="$names,DNS:$name"; done
mkdir -p "$dir"
cd "$dir"
have_all_names() {
  local name
  for name in "$@"; do grep -qxF "$name" names.txt 2>/dev/null || return 1; done
}
[ -f ca.der ] && [ -f server.pem ] && [ -f rogue.pem ] && have_all_names "$@" && exit 0
rm -f ca.der server.pem rogue.pem names.txt
make_ca() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 3650 -subj "$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_server() {  # name ca
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$names" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 3650 \
    -extfile "$1.ext" 2>/dev/null
}
make_ca ca "/CN=Tovik Test CA"
make_server server ca
make_ca rogueca "/CN=Untrusted Test CA"
make_server rogue rogueca
openssl x509 -in ca.pem -outform der -out ca.der
printf '%s\n' "$@" > names.txt
